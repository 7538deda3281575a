#!/bin/sh
# Fails unless the plug-in module's dynamic symbol table defines PlugInMain and
# nothing else.
set -u
module="$1"
symbols=$(nm -D --defined-only "$module" | awk '{ print $NF }' | sort)
if [ "$symbols" != "PlugInMain" ]; then
    echo "$module exports:"
    echo "$symbols"
    exit 1
fi
echo "$module exports PlugInMain only"

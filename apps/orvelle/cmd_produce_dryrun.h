// The dry run of a production: every document of the plan (or of one shard) run
// through the plug-in in memory, in worker processes forked from the prepared
// state as `produce run` stamps them, each report handed back through a file of the
// work folder. `produce run --dry-run` prints the reports; `produce run` runs it
// first and does not start when any document would fail. Siblings:
// cmd_produce_stamper.h (one document), dryrunreport.h (the printing).
#pragma once

#include <string>
#include <vector>

#include "apps/orvelle/cmd_produce_stamper.h"
#include "apps/orvelle/dryrunreport.h"

// The reports in plan order, printed as text or as JSON objects.
std::vector<TDryRunPrinted> DryRunProduction(const TPlan& inPlan, const TShard& inShard, int inJobs,
                                             TProduceStamper& ioStamper, bool inJson, const std::string& inWorkFolder);

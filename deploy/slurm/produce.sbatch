#!/bin/bash
# One shard of a production per array task. The array size is the shard count:
#
#   sbatch --array=0-3 --export=ALL,PLAN=/shared/plan.tsv,OUT=/shared/out deploy/slurm/produce.sbatch
#   sbatch --dependency=afterok:<array job id> --wrap "orvelle produce assemble /shared/plan.tsv --out /shared/out"
#
# orvelle takes the shard from SLURM_ARRAY_TASK_ID and SLURM_ARRAY_TASK_COUNT (an
# array that starts above 0 is counted from SLURM_ARRAY_TASK_MIN). A task that is
# requeued or run again skips the documents its earlier attempt finished.
#SBATCH --job-name=orvelle-produce
#SBATCH --cpus-per-task=2
#SBATCH --output=orvelle-produce-%A_%a.log
set -euo pipefail
: "${PLAN:?give PLAN=/path/plan.tsv (--export)}"
: "${OUT:?give OUT=/path/out (--export)}"
exec "${ORVELLE:-orvelle}" produce run "$PLAN" --out "$OUT" -j "${SLURM_CPUS_PER_TASK:-1}" --quiet

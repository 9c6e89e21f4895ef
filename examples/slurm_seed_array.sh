#!/usr/bin/env bash
# A seed ensemble of NERIX runs as a Slurm job array: one run per seed, each in a folder of its
# own, the seed taken from the array index. It gives the runs that an input with
# N_RAND_SEEDS = n and RAND_SEED = s would make one after another on one machine, with the same
# output names, but spread over the nodes of a cluster. See docs/seed_ensembles.md.
#
# Submit it from the folder that is to hold the runs, here for the seeds 1 to 20 (the array
# s-t runs the seeds s to t):
#     sbatch --array=1-20 examples/slurm_seed_array.sh case.inp case [data files...]
#   case.inp      the template input; its RAND_SEED, N_RAND_SEEDS and OUTFILE are overridden
#   case          the base name of the outputs, as OUTFILE of the seed loop (use the template's
#                 OUTFILE to get the same names): letters, digits, ".", "_" and "-" only
#   data files    files the template reads (spectrum, state, bathymetry, influx, structures),
#                 given with their folder (examples/bimodal.spc) and copied into every run
#                 folder under their own name; the template names them without a folder
# Every array task then runs, in the folder runs/case_<seed>/ (the seed as ten digits with
# leading zeros, as the seed loop writes it), the input case_<seed>.inp: the template with
# these lines added within its group &HOSM, after all of its keys (a later value of a key
# overrides an earlier one):
#     RAND_SEED = <seed>
#     N_RAND_SEEDS = 1
#     OUTFILE = 'case_<seed>'
# and leaves there case_<seed>.swd, case_<seed>.log_nml, NERIX.LIS, my_wisdom.dat, the
# screening log when the template screens, and case_<seed>.status, which holds the program's
# exit status (0 for a run that ended normally) once the run is over. The task ends with that
# status.
#
# The three lines go just before the "/" that ends the group as NERIX reads it: the first "/"
# after &HOSM outside quoted texts and comments, on a line of its own or after a value (a last
# line "OUTFILE = 'case' /" is split before its "/"); a later line "/" does not count. A
# template without &HOSM or without that "/", or with a line starting with "&" (such as
# "&END") within its group, is refused with exit status 2 before anything is written.
#
# Environment (set with sbatch --export=ALL,NAME=value,... or in the job's environment):
#   NERIX        the program (default: build/nerix under the submit folder)
#   SEED_OFFSET  added to the array index to give the seed (default 0), for seeds beyond the
#                largest array index the cluster allows
#   RUNS         the folder that holds the run folders (default: runs under the submit folder)
#
# Collect the SWD files of the runs that ended normally, once the array is done:
#     mkdir -p swd
#     for d in runs/case_*/; do
#       n=$(basename "$d")
#       if [ "$(cat "$d/$n.status" 2>/dev/null)" = 0 ]; then cp "$d/$n.swd" swd/
#       else echo "run $n failed or did not finish"; fi
#     done
#
# Without Slurm the same logic runs with the variables set by hand, one seed per call:
#     SLURM_ARRAY_TASK_ID=5 SLURM_SUBMIT_DIR=$PWD examples/slurm_seed_array.sh case.inp case
#
#SBATCH --job-name=nerix-seeds
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --time=01:00:00
#SBATCH --output=nerix-seeds_%A_%a.out
set -euo pipefail

fail() {
  echo "slurm_seed_array.sh: $*" >&2
  exit 2
}

[ $# -ge 2 ] || fail "usage: slurm_seed_array.sh <template input> <output base name> [data files...]"
template=$1
base=$2
shift 2

submit_dir=${SLURM_SUBMIT_DIR:-$PWD}
cd -- "$submit_dir"

# The base name goes into the input between apostrophes and into file names: only characters
# that need no quoting in either. The input check cuts OUTFILE at ".swd" and ".h5", which would
# take the seed off the name.
[[ $base =~ ^[A-Za-z0-9._-]+$ ]] || fail "the base name '$base' may hold letters, digits, '.', '_' and '-' only"
[[ $base == *.swd* || $base == *.h5* ]] && fail "the base name '$base' must not contain '.swd' or '.h5'"

# The seed: array index plus offset, both plain integers, the sum a positive 32-bit integer (a
# seed below 1 would take the seed from the clock, and the run could not be repeated).
index=${SLURM_ARRAY_TASK_ID:-}
offset=${SEED_OFFSET:-0}
[[ $index =~ ^[0-9]{1,10}$ ]] || fail "SLURM_ARRAY_TASK_ID '$index' is not an array index"
[[ $offset =~ ^-?[0-9]{1,10}$ ]] || fail "SEED_OFFSET '$offset' is not an integer"
if [[ $offset == -* ]]; then
  seed=$((10#$index - 10#${offset#-}))
else
  seed=$((10#$index + 10#$offset))
fi
((seed >= 1 && seed <= 2147483647)) || fail "the seed $seed is not within 1 to 2147483647"

name=$(printf '%s_%010d' "$base" "$seed")
# The program as a full name, since it is started from the run folder.
nerix=${NERIX:-$submit_dir/build/nerix}
if [[ $nerix == */* ]]; then
  [[ $nerix == /* ]] || nerix=$submit_dir/$nerix
  [ -x "$nerix" ] || fail "no program '$nerix' (set NERIX)"
else
  nerix=$(command -v -- "$nerix") || fail "no program '$NERIX' on the PATH"
fi
runs=${RUNS:-$submit_dir/runs}
[ -f "$template" ] || fail "no template input '$template'"
for f in "$@"; do
  [ -f "$f" ] || fail "no data file '$f'"
done

# The template with the overriding lines where NERIX reads them last: within the group HOSM,
# after all of its keys, just before the "/" that ends it. NERIX opens the group at the first
# line whose first character other than a space is "&" followed by the name HOSM in any letter
# case (and then no letter, digit or "_"). From there on, the rest of that line included, the
# first "/" outside a quoted text and a comment ends the group, at the start of a line or after
# a value alike, and nothing after it is read: a later line "/" (of another group, or a stray
# one) is not the end. A text runs from an apostrophe or quotation mark to the next one on its
# line (a doubled delimiter closes and reopens it, which lets no "/" out), a comment from "!"
# to the end of its line. A line on which the "/" follows a value is split before the "/". A
# line within the group that starts with "&" (such as "&END") is no group end to NERIX, which
# refuses it: such a template is refused here, as is one without &HOSM or without the closing
# "/", before anything is written. awk holds the text back until it has seen the group's end,
# and on that refusal prints only the line number. It runs in the C locale, so that it reads
# the template byte by byte as the program does.
awk_status=0
input_text=$(RUN_SEED=$seed RUN_NAME=$name LC_ALL=C awk '
  # The column of the "/" that ends the group on this line, looking from column `from` on; 0
  # when the group goes on after the line.
  function group_end(from,   i, c, delimiter) {
    delimiter = ""
    for (i = from; i <= length($0); i++) {
      c = substr($0, i, 1)
      if (delimiter != "") {
        if (c == delimiter) delimiter = ""
      } else if (c == "\047" || c == "\"") {
        delimiter = c
      } else if (c == "!") {
        return 0
      } else if (c == "/") {
        return i
      }
    }
    return 0
  }
  BEGIN { state = 0 }
  state == 0 && toupper($0) ~ /^ *&HOSM([^A-Z0-9_]|$)/ {
    state = 1
    from = index($0, "&") + 5
  }
  state != 1 {
    text = text $0 "\n"
    next
  }
  {
    if (from == 1 && $0 ~ /^ *&/) {
      refused = NR
      exit
    }
    end = group_end(from)
    from = 1
    if (end == 0) {
      text = text $0 "\n"
      next
    }
    # What stands before the "/" keeps its line; a line that starts with the "/" stays whole.
    head = substr($0, 1, end - 1)
    if (head ~ /[^ ]/) {
      text = text head "\n"
      $0 = substr($0, end)
    }
    text = text "  ! Set for this run of the seed ensemble by slurm_seed_array.sh:\n"
    text = text "  RAND_SEED = " ENVIRON["RUN_SEED"] "\n"
    text = text "  N_RAND_SEEDS = 1\n"
    text = text "  OUTFILE = \047" ENVIRON["RUN_NAME"] "\047\n"
    text = text $0 "\n"
    state = 2
  }
  END {
    if (refused) {
      print refused
      exit 5
    }
    if (state != 2) exit 3 + state
    printf "%s", text
  }
' "$template") || awk_status=$?
case $awk_status in
  0) ;;
  3) fail "the template '$template' has no line &HOSM opening its group" ;;
  4) fail "the group &HOSM of the template '$template' has no closing \"/\" (outside quoted texts and comments)" ;;
  5) fail "line $input_text of the template '$template' starts with \"&\" within the group &HOSM, which NERIX refuses: it ends a group only with \"/\"" ;;
  *) fail "the template '$template' could not be read" ;;
esac

run_dir=$runs/$name
mkdir -p -- "$run_dir"
rm -f -- "$run_dir/$name.status"
for f in "$@"; do
  cp -- "$f" "$run_dir/"
done
printf '%s\n' "$input_text" >"$run_dir/$name.inp"

echo "seed $seed: running $nerix $name.inp in $run_dir"
cd -- "$run_dir"
status=0
"$nerix" "$name.inp" || status=$?
echo "$status" >"$name.status"
echo "seed $seed: exit status $status"
exit "$status"

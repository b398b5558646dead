#!/usr/bin/env bash
# A package that was never installed must be listed, not end the script: on a fresh
# machine dpkg-query fails for every such name.
set -uo pipefail
setup=$1
missing=vendelo-test-no-such-package
out=$("$setup" --dry-run --also "$missing" 2>&1)
rc=$?
status=0
if ((rc != 0)); then echo "FAIL: setup --dry-run exited $rc: $out"; status=1; fi
if ! grep -q "would install:.*\b$missing\b" <<<"$out"; then echo "FAIL: $missing not listed: $out"; status=1; fi
# Unknown arguments are refused, not taken as a real run.
"$setup" --no-such-flag >/dev/null 2>&1
if (($? != 2)); then echo "FAIL: an unknown argument was not refused with exit 2"; status=1; fi
exit $status

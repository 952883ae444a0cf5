#!/usr/bin/env bash
# Reads the JUnit results file that ctest --output-junit writes and prints the
# suites and cases that Qt Test skipped, with the reason it gave, one line per
# suite and reason; "Skipped: none" when nothing skipped. A skip in
# initTestCase skips the whole suite.
#   scripts/skipped_tests.sh build/test-results.xml
set -euo pipefail
results=${1:?usage: scripts/skipped_tests.sh RESULTS.xml}

awk '
function unescape(text) {
    gsub(/&lt;/, "<", text); gsub(/&gt;/, ">", text); gsub(/&quot;/, "\"", text)
    gsub(/&apos;/, "\047", text); gsub(/&amp;/, "\\&", text)
    return text
}
/<testcase / {
    match($0, /name="[^"]*"/)
    suite = unescape(substr($0, RSTART + 6, RLENGTH - 7))
}
{ sub(/^.*<system-out>/, "") }
/^SKIP   : / {
    line = unescape(substr($0, 10))
    open = index(line, "(")
    function_name = substr(line, 1, open - 1)
    sub(/^.*::/, "", function_name)
    rest = substr(line, open + 1)
    end = index(rest, ") ")
    row = end ? substr(rest, 1, end - 1) : substr(rest, 1, length(rest) - 1)
    reason = end ? substr(rest, end + 2) : ""
    if (function_name == "initTestCase")
        what = "every case"
    else
        what = row == "" ? function_name : function_name "(" row ")"
    key = suite SUBSEP reason
    if (!(key in cases)) {
        order[++groups] = key
        cases[key] = what
    } else {
        cases[key] = cases[key] ", " what
    }
}
END {
    if (groups == 0) {
        print "Skipped: none"
        exit
    }
    for (i = 1; i <= groups; ++i) {
        split(order[i], parts, SUBSEP)
        printf "Skipped: %s: %s (%s)\n", parts[1], cases[order[i]], parts[2]
    }
}
' "$results"

#!/bin/bash
# Run by CTest: each program given must load no Qt Widgets library, directly
# or through another library. Such programs link the logic libraries
# (KvCommonLogic, KvDatabase, KvOss, KvOemConfigLogic, KvUpgradeLogic), never
# the GUI ones (KvCommonGui, KvOemConfigGui, and the windows of KvUpgrade).
set -u
status=0
for program in "$@"; do
    if ! libraries=$(ldd "$program" 2>&1); then
        echo "$program: ldd failed: $libraries" >&2
        status=1
    elif grep -Eq 'libQt[56]Widgets' <<<"$libraries"; then
        echo "$program loads Qt Widgets (does it link a GUI library instead of its logic one?):" >&2
        grep -E 'libQt[56]' <<<"$libraries" >&2
        status=1
    else
        echo "$program: no Qt Widgets"
    fi
done
exit $status

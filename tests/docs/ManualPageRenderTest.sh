#!/usr/bin/env bash
# Renders one manual page with every groff warning enabled; any warning fails.
#   ManualPageRenderTest.sh <page>
set -uo pipefail

page=$1
if ! command -v groff > /dev/null; then
    echo "groff is not installed: skipped"
    exit 77
fi
warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
status=$?
if [[ $status != 0 || -n $warnings ]]; then
    echo "FAIL: groff -man -Tutf8 -ww -z $page (status $status):"
    echo "$warnings"
    exit 1
fi
echo "$page renders without warnings"

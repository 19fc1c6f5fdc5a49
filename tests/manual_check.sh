#!/bin/sh
# The manual page passes groff with every warning on, and says nothing.
# Usage: manual_check.sh PAGE
set -eu
warnings=$(groff -man -ww -z "$1" 2>&1)
[ -z "$warnings" ] || { echo "$warnings"; exit 1; }

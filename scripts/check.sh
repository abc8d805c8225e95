#!/usr/bin/env bash
# Prints what needs a look before work is handed in; changes nothing.
set -u
cd "$(git rev-parse --show-toplevel)" || exit 0
found=0
hits=$(git grep -n -I -i -E '\bPart [0-9]+\.[0-9]+\b|spec\.md|\bspecification\b' -- . 2>/dev/null | head -20)
if [ -n "$hits" ]; then found=1; echo "Mentions of outside documents:"; echo "$hits"; echo; fi
if [ -n "$(git status --porcelain | grep -v '^??')" ]; then found=1; echo "Uncommitted changes to tracked files."; fi
untracked=$(git status --porcelain | grep '^??' | head -10)
if [ -n "$untracked" ]; then found=1; echo "Untracked files:"; echo "$untracked"; fi
[ $found -eq 0 ] && echo "check: nothing needs a look"
exit 0

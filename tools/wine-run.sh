#!/usr/bin/env bash
# Runs a Windows program of the build under Wine, in the build tree's own prefix.
# usage: wine-run.sh <prefix> <program> [args...]
prefix=$1; shift
export WINEPREFIX=$prefix WINEARCH=win32 WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
exec wine "$@"

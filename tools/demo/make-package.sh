#!/usr/bin/env bash
# Writes the demonstration package's archives and package.tag into folder $1.
set -euo pipefail
pkg=$1
pass=${QEL_DEMO_PASS:-qw_mpf}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

mkdir -p cfgapp plstadmn help tesmarq install data model support plist
echo "configuration program (demo)" > cfgapp/cfgapp.exe
echo "price-list administration (demo)" > plstadmn/plstadmn.exe
echo "help (demo)" > help/cfgapp.hlp
echo "bitmap (demo)" > tesmarq/tesmarq.bmp
(cd cfgapp && zip -q -P "$pass" ../install/cfgapp.zip cfgapp.exe)
(cd plstadmn && zip -q -P "$pass" ../install/plstadmn.zip plstadmn.exe)
(cd help && zip -q -P "$pass" ../install/help.zip cfgapp.hlp)
(cd tesmarq && zip -q -P "$pass" ../install/tesmarq.zip tesmarq.bmp)
echo "demo database" > install/QEL.MDB
printf '[Version]\r\nTarget_Ver=5.2.0\r\nQEL_Ver=5.2\r\n' > install/cfgapp_inst.dat
echo "mq environment" > install/MQEnv.ini
(cd install && zip -q -P "$pass" "$pkg/install.zip" ./*)
echo "data" > data/qeldata.txt
(cd data && zip -q -P "$pass" "$pkg/qel_data.zip" ./*)
echo "model" > model/model.txt
(cd model && zip -q -P "$pass" "$pkg/model.zip" ./*)
echo "support" > support/support.txt
(cd support && zip -q -P "$pass" "$pkg/support.zip" ./*)
echo "price list" > plist/plist.txt
(cd plist && zip -q -P "$pass" "$pkg/plist_data.zip" ./*)
for a in engsvr lib scbkbone scdgmsvr scfrmsvr sbwizsrv; do
  mkdir -p "$a" && echo "$a component" > "$a/$a.txt"
  (cd "$a" && zip -q -P "$pass" "$pkg/$a.zip" ./*)
done
printf 'I|cfgapp.zip=5.2.0\r\nI|QEL.MDB=5.2.0\r\nI|MQEnv.ini=5.2.0\r\n' > "$pkg/package.tag"

#!/usr/bin/env bash
# Writes the benchmark's package (archives and package.tag, no programs) into
# folder $1, with text stand-ins for every file, so that the run's time goes to
# the archives and the files: the install archive (with cfgapp, plstadmn, the
# help, the bitmap and the product help inside), the data files, the product
# models, the support files and the six runtime archives.
set -euo pipefail
pkg=$1
pass=${QEL_DEMO_PASS:-qw_mpf}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

mkdir -p cfgapp plstadmn help tesmarq kvrhelp install data/forms models model support
echo "configuration program (demo)" > cfgapp/cfgapp.exe
echo "price-list administration (demo)" > plstadmn/plstadmn.exe
echo "help (demo)" > help/cfgapp.hlp
echo "help contents (demo)" > help/cfgapp.cnt
echo "bitmap (demo)" > tesmarq/tesmarq.bmp
echo "product help (demo)" > kvrhelp/kvrhelp.chm
(cd cfgapp && zip -q -P "$pass" ../install/cfgapp.zip cfgapp.exe)
(cd plstadmn && zip -q -P "$pass" ../install/plstadmn.zip plstadmn.exe)
(cd help && zip -q -P "$pass" ../install/help.zip cfgapp.hlp cfgapp.cnt)
(cd tesmarq && zip -q -P "$pass" ../install/tesmarq.zip tesmarq.bmp)
(cd kvrhelp && zip -q -P "$pass" ../install/KVRHELP.ZIP kvrhelp.chm)
echo "demo database" > install/QEL.MDB
printf '[Version]\r\nTarget_Ver=5.2.0\r\nQEL_Ver=5.2\r\n' > install/cfgapp_inst.dat
echo "mq environment" > install/MQEnv.ini
(cd install && zip -q -P "$pass" "$pkg/install.zip" ./*)
echo "data" > data/qeldata.txt
echo "order form" > data/forms/order.frm
(cd data && zip -q -r -P "$pass" "$pkg/qel_data.zip" ./*)
# Model archives: two for the QRS product line (QRS2.ZIP goes to QRS too), one
# for PX, and a note that is no model of any product line.
for m in QRS QRS2 PX; do
  mkdir -p "models/$m" && echo "$m model (demo)" > "models/$m/${m,,}.mdl"
  (cd "models/$m" && zip -q -P "$pass" "../../model/$m.ZIP" ./*)
done
echo "release notes" > model/NOTES.TXT
(cd model && zip -q -P "$pass" "$pkg/model.zip" ./*)
echo "support library (demo)" > support/scsupport.dll
(cd support && zip -q -P "$pass" "$pkg/support.zip" ./*)
# No price lists: their loader is not part of the package, and a run without
# it counts as failed.
for a in engsvr lib scbkbone scdgmsvr scfrmsvr sbwizsrv; do
  mkdir -p "$a" && echo "$a component" > "$a/$a.txt"
  (cd "$a" && zip -q -P "$pass" "$pkg/$a.zip" ./*)
done
printf '%s\r\n' 'I|cfgapp.zip=5.2.0' 'I|plstadmn.zip=5.2.0' 'I|help.zip=5.2.0' \
  'I|tesmarq.zip=5.2.0' 'I|KVRHELP.ZIP=5.2.0' 'I|QEL.MDB=5.2.0' 'I|MQEnv.ini=5.2.0' \
  'D|qeldata.txt=5.2.0' 'D|forms=5.2.0' 'S|scsupport.dll=3.2.1' \
  'C|QRS.ZIP=5.2.0' 'C|QRS2.ZIP=5.2.0' 'C|PX.ZIP=5.2.0' > "$pkg/package.tag"

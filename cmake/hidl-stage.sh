#!/usr/bin/env bash
# Lays the package roots out for hidl-gen and records the frozen hashes (current.txt) of the
# platform base packages and of the TV platform packages. The media player root has none.
set -euo pipefail
src="$1"; stage="$2"
rm -rf "$stage"
mkdir -p "$stage"
cp -r "$src/platform/interfaces/hidl" "$stage/hidl"
cp -r "$src/platform/interfaces/hardware" "$stage/hardware"
cp -r "$src/interfaces/mediaplayer" "$stage/mediaplayer"
cp -r "$src/interfaces/tvplatform" "$stage/tvplatform"
# Packages of the vendor.veltrix.hardware root whose interface libraries lie outside the system.
if [ -d "$src/platform/interfaces/veltrix" ]; then
  cp -r "$src/platform/interfaces/veltrix/." "$stage/tvplatform/"
fi
roots=(-R -r "android.hidl:$stage/hidl" -r "android.hardware:$stage/hardware"
       -r "vendor.hardware:$stage/mediaplayer" -r "vendor.veltrix.hardware:$stage/tvplatform")
hidl-gen "${roots[@]}" -L hash android.hidl.base@1.0 android.hidl.manager@1.0 > "$stage/hidl/current.txt"
tv=()
for p in yqgraphics yqaudio yqdtv yqtvmw; do tv+=("vendor.veltrix.hardware.$p@1.0"); done
for p in "${tv[@]}"; do hidl-gen "${roots[@]}" -L hash "$p"; done > "$stage/tvplatform/current.txt"
touch "$stage/.stamp"

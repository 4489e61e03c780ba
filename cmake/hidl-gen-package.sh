#!/usr/bin/env bash
# Generates the C++ of one package (one hidl-gen run per package, so that each run records
# the digests of the packages it depends on), then puts the platform's published digest of
# android.hidl.base@1.0::IBase in place of the digest of the stand-in definition, and writes
# the digests as std::array values.
set -euo pipefail
stage="$1"; out="$2"; fq="$3"
roots=(-R -r "android.hidl:$stage/hidl" -r "android.hardware:$stage/hardware"
       -r "vendor.hardware:$stage/mediaplayer" -r "vendor.veltrix.hardware:$stage/tvplatform")
pkgdir="$out/$(echo "${fq%@*}" | tr . /)/${fq#*@}"
# hidl-gen makes the folders of its output with a stat and then a mkdir, and gives up (and
# crashes) when another package's run made one of them in between: generations of different
# packages run at the same time and share the parent folders, so make them here first.
mkdir -p "$pkgdir"
hidl-gen "${roots[@]}" -o "$out" -L c++-headers "$fq"
hidl-gen "${roots[@]}" -o "$out" -L c++-sources "$fq"

published_hex=ec7fd79ed02dfa85bc499426adae3ebe23ef0524f3cd6957139324b83b18ca4c
standin_hex=$(hidl-gen "${roots[@]}" -L hash android.hidl.base@1.0::IBase | awk '{print $1}')
to_bytes() { echo "$1" | sed 's/../0x& /g' | xargs printf '%d,' | sed 's/,$//'; }
standin_bytes=$(to_bytes "$standin_hex")
published_bytes=$(to_bytes "$published_hex")
# Proxies drop their death-recipient adapters when their last strong reference goes.
for f in "$pkgdir"/BpHw*.h; do
  [ -e "$f" ] || continue
  perl -0pi -e 's/\nprivate:\n    std::mutex _hidl_mMutex;/\npublic:\n    void onLastStrongRef(const void* id) override {\n        {\n            std::unique_lock<std::mutex> lock(_hidl_mMutex);\n            _hidl_mDeathRecipients.clear();\n        }\n        ::android::hardware::BpHwRefBase::onLastStrongRef(id);\n    }\n\nprivate:\n    std::mutex _hidl_mMutex;/' "$f"
done
# The enum value tables are explicit specialisations of a variable template in headers: without
# `inline` every translation unit defines them again (clang's linker and ASan's ODR check refuse).
for f in "$pkgdir"/*.h; do
  [ -e "$f" ] || continue
  sed -i -e 's/^template<> constexpr \(std::array<.*> hidl_enum_values<\)/template<> inline constexpr \1/' "$f"
done
for f in "$pkgdir"/*All.cpp; do
  [ -e "$f" ] || continue
  sed -i -e "s/{$standin_bytes}/{$published_bytes}/g" -e "s/$standin_hex/$published_hex/g" "$f"
  # A result callback's reply is handed over from inside the implementation, which goes on
  # after it: the transport is told so, and wakes the caller at once (hwbinder/IBinder.h).
  perl -pi -e 's/^        _hidl_cb\(\*_hidl_reply\);$/        { ::android::hardware::ReplyWithinImplementation _hidl_within; _hidl_cb(*_hidl_reply); }/' "$f"
  # g++ refuses the address of a compound-literal array; spell the digests as std::array.
  sed -i -e 's/(uint8_t\[32\]){\([0-9,]*\)}/::android::hardware::hidl_array<uint8_t, 32>(std::array<uint8_t, 32>{{\1}})/g' "$f"
done

#include "update/handover.hpp"

namespace harbex_desktop::update {

// $1 pid, $2 new application, $3 installed bundle, $4 mount point, $5 disk image; the tools and
// the wait limit follow so that they can be replaced, defaulting to the system's own.
// The installed bundle is moved aside, not deleted, until the new one stands in its place.
const std::string_view kReplaceScript = R"SH(pid=$1 src=$2 dest=$3 mount=$4 dmg=$5
hdiutil=${6:-/usr/bin/hdiutil} ditto=${7:-/usr/bin/ditto} opener=${8:-/usr/bin/open}
polls=${9:-300}
gone=yes
n=0
while kill -0 "$pid" 2>/dev/null; do
  if [ "$n" -ge "$polls" ]; then gone=no; break; fi
  n=$((n + 1))
  sleep 0.2
done
if [ "$gone" = yes ]; then sleep 0.4; fi
parent=$(dirname "$dest")
stage="$parent/.harbex-update-next.app"
old="$parent/.harbex-update-prev.app"
rm -rf "$stage"
if [ "$gone" = yes ] && "$ditto" "$src" "$stage"; then
  if [ -e "$dest" ]; then rm -rf "$old"; fi
  if [ ! -e "$old" ] && mv "$dest" "$old" && [ ! -e "$dest" ] && mv "$stage" "$dest"; then
    rm -rf "$old"
    "$hdiutil" detach "$mount" -quiet -force >/dev/null 2>&1
    rm -f "$dmg"
    rmdir "$mount" >/dev/null 2>&1
    "$opener" "$dest"
    exit 0
  fi
  if [ ! -e "$dest" ] && [ -e "$old" ]; then mv "$old" "$dest"; fi
fi
rm -rf "$stage"
"$hdiutil" detach "$mount" -quiet -force >/dev/null 2>&1
rmdir "$mount" >/dev/null 2>&1
"$opener" "$dmg"
exit 1
)SH";

}  // namespace harbex_desktop::update

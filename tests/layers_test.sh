#!/bin/sh
# Each folder of src/ includes only its own headers and those of the folders
# it stands on: a lower layer never reaches up into a program.
# Usage: layers_test.sh SRC
src=$1
status=0
while read -r folder allowed; do
  for file in "$src/$folder"/*.h "$src/$folder"/*.cc; do
    [ -e "$file" ] || continue
    for used in $(sed -n 's|^#include "\([a-z_]*\)/.*|\1|p' "$file" | sort -u); do
      case " $folder $allowed " in
        *" $used "*) ;;
        *) echo "$file includes from $used/, which $folder/ does not stand on"; status=1 ;;
      esac
    done
  done
done <<'LAYERS'
core
platform core
library core platform
linemac core platform
companions core platform
check core platform companions
map core platform companions check
lsp core platform companions check map
web core platform companions check map lsp
LAYERS
# Every folder is in the table above.
for dir in "$src"/*/; do
  name=$(basename "$dir")
  grep -q "^$name\b" "$0" || { echo "src/$name/ has no place among the layers"; status=1; }
done
exit $status

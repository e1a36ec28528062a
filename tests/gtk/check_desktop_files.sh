#!/usr/bin/env bash
# The window's files for the desktop and for translators: the desktop entry
# and the AppStream metainfo pass their validators; the message template holds
# exactly the texts the sources mark; every catalogue translates all of them.
# Usage: check_desktop_files.sh SOURCE_DIR GTK_BUILD_TREE
set -uo pipefail
source_dir=$1
tree=$2
failed=0
fail() { failed=1; echo "FAILED: $*"; }

for desktop in "$tree"/share/applications/*.desktop; do
  out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ] || fail "desktop-file-validate: $out"
done
for metainfo in "$tree"/share/metainfo/*.xml; do
  out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
done

# The message identifiers of the template and of the sources, as sorted lists.
msgids() { msgcat --no-wrap --sort-output "$1" | sed -n 's/^msgid //p'; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$source_dir" && xgettext --from-code=UTF-8 --keyword=N_ --keyword=tr --no-location \
  -f <(grep -v '^#' po/POTFILES.in) -o "$work/now.pot")
[ "$(msgids "$work/now.pot")" = "$(msgids "$source_dir/po/veltrix.pot")" ] ||
  fail "po/veltrix.pot is not what the sources mark: $(diff <(msgids "$source_dir/po/veltrix.pot") <(msgids "$work/now.pot"))"
while read -r language; do
  po=$source_dir/po/$language.po
  [ "$(msgids "$po")" = "$(msgids "$source_dir/po/veltrix.pot")" ] || fail "$language.po does not cover the template"
  stats=$(msgfmt --check --statistics -o /dev/null "$po" 2>&1) || fail "msgfmt $language.po: $stats"
  grep -q 'untranslated\|fuzzy' <<<"$stats" && fail "$language.po: $stats"
done < <(grep -v '^#' "$source_dir/po/LINGUAS")
exit $failed

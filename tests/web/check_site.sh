#!/usr/bin/env bash
# The page's site as any web server serves it: every file the service
# worker keeps is there, nothing in it reaches another origin (no http:// or
# https:// reference but the downloads link the page shows as text, and the
# policy allows only 'self'), and the whole is at most 300 KB compressed
# (gzip -9 of each file, as a server sends them).
# Usage: check_site.sh SITE_DIR
set -u
site=$1
failed=0
fail() { failed=1; echo "FAILED: $*"; }
for file in $(sed -n '/^const FILES/,/\];/p' "$site/sw.js" | grep -o '"[^"]*"' | tr -d '"' | sort -u); do
  [ "$file" = ./ ] && continue
  [ -e "$site/$file" ] || fail "the service worker keeps $file, which is not in the site"
done
grep -q "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'" "$site/index.html" || fail "no Content-Security-Policy of our own origin alone"
others=$(grep -rhoE "https?://[^\"' )]*" "$site" --include=*.html --include=*.js --include=*.css --include=*.webmanifest |
  grep -v '^https://veltrix.example.org/$' | sort -u)
[ -z "$others" ] || fail "references to other origins: $others"
total=0
for file in $(find "$site" -type f | sort); do
  total=$((total + $(gzip -9c "$file" | wc -c)))
done
echo "site: $(find "$site" -type f | wc -l) files, $total bytes compressed; module $(gzip -9c "$site/veltrix.wasm" | wc -c) bytes compressed"
[ "$total" -le 307200 ] || fail "the site is $total bytes compressed, more than 300 KB"
exit $failed

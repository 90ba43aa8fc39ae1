#!/usr/bin/env bash
# Installs the build into a staging folder and runs the demo with the
# installed programs, as a user of the package would; checks the menu entry,
# the file type and the manual pages that the installation brings.
#   installed_demo.sh BUILD_DIR BINDIR DATADIR MANDIR UDFDIR   (the full install folders)
set -euo pipefail
build=$1 bindir=$2 datadir=$3 mandir=$4 udfdir=$5

work=$(mktemp -d /tmp/krokownik-installed.XXXXXX)
trap 'rm -rf "$work"' EXIT
stage=$work/stage
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$stage cmake --install "$build" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }
bin=$stage$bindir share=$stage$datadir

for f in "$bin/krokownik" "$bin/krokownik-project" "$bin/krokownik-host" \
         "$stage$udfdir/orvUDF.so" "$stage$udfdir/orvUDF.sql" \
         "$share/krokownik/demo/steps.txt" "$share/doc/krokownik/README.md" \
         "$share/doc/krokownik/host-messages.md" "$share/icons/hicolor/scalable/apps/krokownik.svg"; do
  [ -f "$f" ] || fail "not installed: ${f#"$stage"}"
done
[ -x "$bin/krokownik" ] || fail "krokownik is not executable"
[ ! -e "$share/krokownik/demo/.gitattributes" ] || fail "the demo folder carries .gitattributes"

desktop=$share/applications/krokownik.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
grep -qx 'MimeType=application/x-krokownik-project;' "$desktop" || fail "the menu entry does not open .upr files"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ -x "$bin/${exec_line%% *}" ] || fail "Exec names no installed program: $exec_line"

# The file type as the desktop sees it once shared-mime-info has read ours.
update-mime-database "$share/mime" >/dev/null 2>"$work/mime.err" || { cat "$work/mime.err"; fail "update-mime-database"; }
grep -q '^[0-9]*:application/x-krokownik-project:\*\.upr$' "$share/mime/globs2" ||
  fail "*.upr is not registered as application/x-krokownik-project"

# Manual pages: groff accepts them, and they carry the README's text.
for page in krokownik krokownik-project krokownik-host; do
  file=$stage$mandir/man1/$page.1.gz
  [ -f "$file" ] || fail "no manual page $page(1)"
  warnings=$(LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l -Tutf8 -Z "$file" 2>&1 >/dev/null) || fail "$page(1) does not format"
  [ -z "$warnings" ] || fail "$page(1): $warnings"
  LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$file" >"$work/$page.txt"
done
grep -q '/STEPNAMESTART' "$work/krokownik.txt" || fail "krokownik(1) lacks the switches"
grep -q 'krokownik.log' "$work/krokownik.txt" || fail "krokownik(1) does not say where the log is"
grep -q 'plan PROJECT.upr' "$work/krokownik-project.txt" || fail "krokownik-project(1) lacks the synopsis"
grep -q -- '--abort-after' "$work/krokownik-host.txt" || fail "krokownik-host(1) lacks its options"

# The demo with the installed programs, as a user without a display. The
# staged program folder is writable here (the tests run as root, as CI
# does): an installed program must still leave it alone.
home=$work/home
mkdir -p "$home"
before=$(ls -A "$bin")
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_STATE_HOME HOME="$home" PATH="$bin:/usr/bin:/bin" "$@"; }
run krokownik-project import "$share/krokownik/demo" "$work/demo.upr" || fail "krokownik-project import"
set +e
run krokownik /AUTORUN /SILENT /LOG /SCRIPTNAME "$work/demo.upr" /DATABASENAME "$work/demo.fdb" 2>"$work/run.err"
code=$?
set -e
log=$home/.local/state/krokownik/krokownik.log
[ -f "$log" ] || { cat "$work/run.err"; fail "no run log in ~/.local/state/krokownik"; }
[ "$code" = 0 ] || { iconv -f CP1250 -t UTF-8 "$log"; cat "$work/run.err"; fail "the demo ended with exit code $code"; }
tail -n 1 "$log" | tr -d '\r' | grep -q 'Exit code: 0$' || fail "the log does not end with Exit code: 0"
[ "$(ls -A "$bin")" = "$before" ] || fail "the installed program wrote into its folder: $(ls -A "$bin" | tr '\n' ' ')"
rows=$(echo "SELECT COUNT(*) FROM KLIENCI;" | isql-fb -q "$work/demo.fdb" | awk 'NF==1 && $1 ~ /^[0-9]+$/ {print $1}')
[ "${rows:-0}" -gt 0 ] || fail "the demo database has no KLIENCI rows"
echo "installed demo ran: exit code 0, $rows KLIENCI rows, log in ~/.local/state/krokownik"

#!/usr/bin/env bash
# ./dev format and ./dev format --check on a small tree of their own: which files they take,
# what they change, and the check's exit codes.
# usage: format-test.sh SOURCE_DIR
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$src/dev" "$src/.clang-format" "$work/"
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p app app/gen tests/x other
printf 'int f(int a)\n{\n    a += 1;\n    return a;\n}\n' > app/ok.cpp
printf 'int  g( int a ){return a;}\n' > app/bad.cpp
printf 'struct S{int a;};\n' > tests/x/bad.h
printf 'int  h( ){return 0;}\n' > app/gen/made.cpp
printf 'int  h( ){return 0;}\n' > other/outside.cpp
printf 'int  h( ){return 0;}\n' > app/notes.txt
printf '/app/gen/\n' > .gitignore
git init -q .
git add .gitignore app/ok.cpp

rc=0
out=$(./dev format --check 2>/dev/null) || rc=$?
[ "$rc" -eq 1 ] || fail "check of an unformatted tree exits $rc, not 1"
[ "$out" == $'app/bad.cpp\ntests/x/bad.h' ] || fail "check lists: $out"

./dev format || fail "format exits $?"
[ "$(cat app/bad.cpp)" == $'int g(int a) { return a; }' ] || fail "app/bad.cpp: $(cat app/bad.cpp)"
[ "$(cat tests/x/bad.h)" == $'struct S {\n    int a;\n};' ] || fail "tests/x/bad.h: $(cat tests/x/bad.h)"
cmp -s app/ok.cpp <(printf 'int f(int a)\n{\n    a += 1;\n    return a;\n}\n') || fail "a formatted file changed"
for f in app/gen/made.cpp other/outside.cpp app/notes.txt; do
    [ "$(cat "$f")" == 'int  h( ){return 0;}' ] || fail "$f is not the tree's source but was changed"
done
out=$(./dev format --check) || fail "check after format exits $?: $out"
[ -z "$out" ] || fail "check after format lists: $out"

# Outside a git checkout every source under the folders counts.
rm -rf .git
printf 'int  g( int a ){return a;}\n' > app/bad.cpp
rc=0
out=$(./dev format --check 2>/dev/null) || rc=$?
[ "$rc" -eq 1 ] || fail "check without git exits $rc, not 1"
[ "$out" == $'app/bad.cpp\napp/gen/made.cpp' ] || fail "check without git lists: $out"

rc=0
./dev format --fix 2>/dev/null || rc=$?
[ "$rc" -eq 2 ] || fail "an unknown option exits $rc, not 2"
echo "ok"

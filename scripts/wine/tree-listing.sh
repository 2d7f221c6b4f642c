# listing DIR: every file and every folder below DIR, with the files'
# SHA-256, one a line in a fixed order: two trees are alike when their
# listings are. Sourced by the suites that compare a game with a release.
listing() {
  python3 - "$1" <<'PY'
import hashlib, os, sys
root = sys.argv[1]
for folder, folders, files in sorted(os.walk(root)):
    for name in sorted(folders):
        print(os.path.relpath(os.path.join(folder, name), root) + "/")
    for name in sorted(files):
        path = os.path.join(folder, name)
        print(os.path.relpath(path, root), hashlib.sha256(open(path, "rb").read()).hexdigest())
PY
}

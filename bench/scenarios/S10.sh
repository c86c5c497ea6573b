# S10: an upload of a generated tree to an FTP server (pyftpdlib on 127.0.0.1, started as the FTP test
# fixtures start it) beside lftp's reverse mirror to the same server: the first upload into an empty
# server folder, then a rerun without changes. Both uploads are checked against the source.
here=$(cd "$(dirname "$0")" && pwd)
# Every file is a few commands on the control connection and a data connection of its own: fewer files
# than the local copy scenarios.
if [ "${VASTREL_BENCH_SMALL:-0}" = 1 ]; then
    copy_sizes="300 10 1 4 3 0"
else
    copy_sizes="3000 60 2 16 5 1"
fi
source "$here/copy_common.sh"
command -v lftp >/dev/null || { echo "lftp is not installed (scripts/setup.sh installs it)" >&2; exit 1; }

srv="$work/ftp-root"
rm -rf "$srv" && mkdir -p "$srv"
/usr/bin/python3 "$root/tests/fixtures/ftp/ftp_server.py" --root "$srv" --mode plain --anonymous \
    >"$work/ftp.port" 2>"$work/ftp.log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT
for _ in $(seq 200); do
    grep -q '^PORT ' "$work/ftp.port" 2>/dev/null && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
done
port=$(sed -n 's/^PORT //p' "$work/ftp.port")
[ -n "$port" ] || { echo "the FTP server did not start: $(cat "$work/ftp.log")" >&2; exit 1; }

# Our task: the tree into the server folder /ours, files as they are, anonymous login.
make_task "$work/s10.buj" "$out/unused" "FtpBackup=1"
printf '[Ftp]\nHost=127.0.0.1\nPort=%s\nUsername=\nSubDir=/ours\nPassive=1\nChangeNames=0\n' "$port" >>"$work/s10.buj"
peer_cmd="lftp -u anonymous,bench -p $port -e 'set cmd:fail-exit yes; set ftp:passive-mode on; set net:max-retries 2; mirror -R --no-perms $src /peer; quit' 127.0.0.1"

ours=$(median_of s10-ours-first "rm -rf $srv/ours" "$vastrel /force $work/s10.buj")
diff -r "$src" "$srv/ours" >/dev/null || { echo "our upload differs from the source" >&2; exit 1; }
peer=$(median_of s10-lftp-first "rm -rf $srv/peer" "$peer_cmd")
diff -r "$src" "$srv/peer" >/dev/null || { echo "lftp's upload differs from the source" >&2; exit 1; }
echo "S10 lftp first-upload ratio $(ratio "$ours" "$peer")"

ours=$(median_of s10-ours-rerun "true" "$vastrel /force $work/s10.buj")
diff -r "$src" "$srv/ours" >/dev/null || { echo "our upload differs from the source" >&2; exit 1; }
peer=$(median_of s10-lftp-rerun "true" "$peer_cmd")
echo "S10 lftp rerun ratio $(ratio "$ours" "$peer")"

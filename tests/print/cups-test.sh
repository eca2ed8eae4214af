#!/bin/bash
# Prints the guide through a real print spooler: starts a CUPS scheduler of its own (private
# configuration, folders and port; the machine's own cupsd and queues are never used or
# changed), adds a raw queue whose device is socket://127.0.0.1:PORT, listens on PORT as a
# network printer's raw port would, prints the guide with ')' and
# MORVA_PRINTER='|lp -h 127.0.0.1:CUPSPORT -d Q -o raw -', and compares the bytes that arrive
# with those of a run with MORVA_PRINTER=FILE; a queue that does not exist makes the run fail.
# The scheduler and the listener are stopped at the end.
# Usage: cups-test.sh MORVA EXAMPLES_DIR
set -u
morva=$1
examples=$2
for tool in cupsd lpadmin lp lpstat perl; do
  if ! command -v $tool >/dev/null; then
    echo "cups test: $tool is not installed (Debian: cups, cups-client): skipped"
    exit 77
  fi
done
tmp=$(mktemp -d)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "cups test: $*" >&2
  for log in "$tmp"/log/error_log "$tmp"/listener.log; do
    [ -s "$log" ] && { echo "--- $log" >&2; tail -n 40 "$log" >&2; }
  done
  exit 1
}
export HOME=$tmp  # no ~/.cups/client.conf of the user's either
unset CUPS_SERVER

# Two free ports on the loopback interface: the scheduler's and the printer's.
free_port() {
  perl -MIO::Socket::INET -e \
    'print IO::Socket::INET->new(LocalAddr => "127.0.0.1", LocalPort => 0, Listen => 1)->sockport'
}
cups_port=$(free_port) && printer_port=$(free_port) || fail "no free port"
[ "$cups_port" != "$printer_port" ] || printer_port=$(free_port)

# The scheduler runs filters and backends as the user lp: the folders must be open to it.
chmod 755 "$tmp"
mkdir -p "$tmp"/{etc/ppd,spool/tmp,cache,state/certs,log,run} || fail "no folders"
chmod -R 755 "$tmp"
chmod 1777 "$tmp/spool/tmp"
cat >"$tmp/cups-files.conf" <<CONF
ServerRoot $tmp/etc
RequestRoot $tmp/spool
TempDir $tmp/spool/tmp
CacheDir $tmp/cache
StateDir $tmp/state
ErrorLog $tmp/log/error_log
AccessLog $tmp/log/access_log
PageLog $tmp/log/page_log
Printcap $tmp/run/printcap
SystemGroup root
CONF
cat >"$tmp/cupsd.conf" <<CONF
Listen 127.0.0.1:$cups_port
LogLevel debug
Browsing No
BrowseLocalProtocols none
DefaultAuthType None
WebInterface No
<Location />
  Order allow,deny
  Allow from 127.0.0.1
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
cupsd -f -c "$tmp/cupsd.conf" -s "$tmp/cups-files.conf" </dev/null >"$tmp/log/cupsd.out" 2>&1 &
pids+=($!)
server=127.0.0.1:$cups_port
for _ in $(seq 300); do
  lpstat -h "$server" -r 2>/dev/null | grep -q 'is running' && break
  kill -0 "${pids[0]}" 2>/dev/null || { cat "$tmp/log/cupsd.out" >&2; fail "cupsd did not start"; }
  sleep 0.1
done
lpstat -h "$server" -r 2>/dev/null | grep -q 'is running' || fail "cupsd does not answer on $server"

# The printer: takes every connection on its port and keeps the bytes, in arrival order.
perl -MIO::Socket::INET -e '
  my ($port, $out) = @ARGV;
  my $server = IO::Socket::INET->new(LocalAddr => "127.0.0.1", LocalPort => $port,
                                     Listen => 5, ReuseAddr => 1) or die "listen: $!\n";
  open(my $fh, ">", $out) or die "$out: $!\n";
  binmode $fh;
  $fh->autoflush(1);
  print STDERR "listening on $port\n";
  while (my $client = $server->accept) {
    binmode $client;
    my $buf;
    while (sysread($client, $buf, 65536)) { print $fh $buf; }
    close $client;
  }' "$printer_port" "$tmp/received.prn" 2>"$tmp/listener.log" &
pids+=($!)
for _ in $(seq 300); do grep -q listening "$tmp/listener.log" 2>/dev/null && break; sleep 0.1; done
grep -q listening "$tmp/listener.log" || fail "the printer's port does not listen"

lpadmin -h "$server" -p Q -v "socket://127.0.0.1:$printer_port" -E -m raw >"$tmp/lpadmin.log" 2>&1 ||
  { cat "$tmp/lpadmin.log" >&2; fail "lpadmin could not add the raw queue"; }
lpstat -h "$server" -p Q 2>&1 | grep -q 'enabled' || fail "the queue Q is not enabled: $(lpstat -h "$server" -p Q 2>&1)"

# The guide through the queue, then straight into a file; each in a folder of its own, since
# the guide writes its table of contents beside it.
mkdir "$tmp/spooled" "$tmp/direct"
(cd "$tmp/spooled" && MORVA_PRINTER="|lp -h $server -d Q -o raw -" \
  "$morva" "$examples/guide.mor" ')' </dev/null >stdout 2>stderr) ||
  fail "printing through lp exited with $?: $(cat "$tmp/spooled/stderr")"
(cd "$tmp/direct" && MORVA_PRINTER=$tmp/direct.prn "$morva" "$examples/guide.mor" ')' \
  </dev/null >stdout 2>stderr) || fail "printing into a file exited with $?"
[ -s "$tmp/direct.prn" ] || fail "the run with MORVA_PRINTER=FILE printed nothing"

# The job is done when the queue is empty and the printer got as many bytes as the file has.
want=$(stat -c %s "$tmp/direct.prn")
for _ in $(seq 600); do
  got=$(stat -c %s "$tmp/received.prn" 2>/dev/null || echo 0)
  [ "$got" -ge "$want" ] && [ -z "$(lpstat -h "$server" -o Q 2>/dev/null)" ] && break
  sleep 0.1
done
[ -z "$(lpstat -h "$server" -o Q 2>/dev/null)" ] || fail "the job is still queued: $(lpstat -h "$server" -o Q)"
cmp "$tmp/direct.prn" "$tmp/received.prn" ||
  fail "the printer got $(stat -c %s "$tmp/received.prn") bytes other than the $want of the file"
grep -q '^Q ' "$tmp/log/page_log" || fail "the scheduler's page log shows no job on Q"

# A queue that does not exist: lp refuses the job, and the run says so and ends with 255
# (its output was lost).
mkdir "$tmp/missing"
(cd "$tmp/missing" && MORVA_PRINTER="|lp -h $server -d NOSUCHQUEUE -o raw -" \
  "$morva" "$examples/guide.mor" ')' </dev/null >stdout 2>stderr)
status=$?
[ $status -eq 255 ] || fail "printing to a missing queue exited with $status, not 255"
grep -q 'lp -h .*NOSUCHQUEUE' "$tmp/missing/stderr" ||
  fail "printing to a missing queue did not name the failed command: $(tail -n 3 "$tmp/missing/stderr")"
echo "cups test: the guide went through a raw CUPS queue to the printer's port byte for byte ($want bytes); a missing queue failed the run"

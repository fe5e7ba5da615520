#!/usr/bin/env python3
"""Exactly once under SIGKILL: `feliks serve` against `feliks-emu`, killed at random moments
while clients print receipts, started again, and every unanswered key retried until answered.

The emulator's paper tape is the judge: each key names its receipt's only item, so a key on two
receipts that were not annulled is a double, and a key answered 200 on none is a loss.

usage: scripts/service-kill-loop.py [--kills N] [--clients N] [--seed N] [--build DIR]
Prints the figures (kills, keys, doubles, losses) and exits 1 on any double or loss.
"""
import argparse
import json
import os
import random
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request


def post(port, key, timeout=60):
    body = json.dumps({
        "key": key,
        "items": [{"name": key, "price": "1.00"}],
        "payments": [{"type": 1, "amount": "1.00"}],
    }).encode()
    req = urllib.request.Request(
        f"http://127.0.0.1:{port}/api/registers/a/receipts", data=body, method="POST",
        headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(req, timeout=timeout) as r:
            return r.status, json.loads(r.read())
    except urllib.error.HTTPError as e:
        return e.code, json.loads(e.read() or b"{}")
    except (urllib.error.URLError, ConnectionError, TimeoutError, OSError):
        return 0, None  # no answer: the service died


def start_service(feliks, config, init):
    args = [feliks, "serve", "--config", config] + (["--init-journal"] if init else [])
    p = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = p.stdout.readline()
    m = re.search(r":(\d+)/", line)
    if not m:
        p.kill()
        p.wait()
        raise SystemExit("the service did not start: " + line)
    return p, int(m.group(1))


def wait_ready(port):
    deadline = time.time() + 30
    while time.time() < deadline:
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/api/registers/a/status",
                                        timeout=5) as r:
                if json.loads(r.read()).get("state") == "ready":
                    return
        except (urllib.error.URLError, OSError):
            pass
        time.sleep(0.05)
    raise SystemExit("the register was not ready within 30 s")


def tape_receipts(tape):
    """Registered receipts per item name: blocks from "ЧЕК n" to the next, annulled ones left out."""
    counts = {}
    block = None
    for line in tape.splitlines() + ["ЧЕК 0"]:
        if re.match(r"^ЧЕК \d+", line):
            if block is not None and not block["annulled"]:
                for name in block["names"]:
                    counts[name] = counts.get(name, 0) + 1
            block = {"names": set(), "annulled": False}
        elif block is not None:
            if "ЧЕК АННУЛИРОВАН" in line:
                block["annulled"] = True
            m = re.match(r"^\s*(k\d{6})\s*$", line)
            if m:
                block["names"].add(m.group(1))
    return counts


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kills", type=int, default=60)
    ap.add_argument("--clients", type=int, default=3)
    ap.add_argument("--seed", type=int, default=int(time.time()))
    ap.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build",
                                                     "linux"))
    a = ap.parse_args()
    rnd = random.Random(a.seed)
    feliks = os.path.join(a.build, "tools", "feliks", "feliks")
    emu = os.path.join(a.build, "tools", "emulator", "feliks-emu")
    work = tempfile.mkdtemp(prefix="feliks-kill-loop-")
    tty = os.path.join(work, "tty")
    tape = os.path.join(work, "tape.txt")
    emulator = subprocess.Popen([emu, "--link", tty, "--tape", tape], stdout=subprocess.PIPE,
                                stdin=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    emulator.stdout.readline()
    config = os.path.join(work, "serve.json")
    with open(config, "w") as f:
        json.dump({"port": 0, "journal": os.path.join(work, "journal.db"),
                   "statusRefreshMs": 500,
                   "registers": [{"id": "a", "port": 47, "path": tty}]}, f)
    os.chmod(config, 0o600)

    answered = {}  # key -> receipt number answered 200
    unanswered = set()
    lock = threading.Lock()
    counter = [0]
    kills = 0
    init = True
    try:
        for round_ in range(a.kills + 1):
            service, port = start_service(feliks, config, init)
            init = False
            wait_ready(port)
            with lock:
                retry = sorted(unanswered)
            stop = threading.Event()

            def client(keys):
                while not stop.is_set():
                    if keys:
                        key = keys.pop()
                    else:
                        with lock:
                            counter[0] += 1
                            key = "k%06d" % counter[0]
                            unanswered.add(key)
                    status, body = post(port, key)
                    with lock:
                        if status == 200:
                            n = body["result"]["receipt"]
                            if key in answered and answered[key] != n:
                                print(f"key {key}: receipt {answered[key]}, then {n}")
                            answered[key] = n
                            unanswered.discard(key)
                        # any other answer: the key stays to be repeated
                    if status == 0:
                        return

            shares = [retry[i::a.clients] for i in range(a.clients)]
            threads = [threading.Thread(target=client, args=(shares[i],))
                       for i in range(a.clients)]
            for t in threads:
                t.start()
            if round_ < a.kills:
                time.sleep(rnd.uniform(0.05, 2.0))
                service.send_signal(signal.SIGKILL)
                kills += 1
                service.wait()
                stop.set()
                for t in threads:
                    t.join()
                time.sleep(rnd.uniform(0.0, 0.5))
            else:
                # The last round: every key left is repeated until it is answered.
                deadline = time.time() + 120
                while time.time() < deadline:
                    with lock:
                        if not unanswered and all(not s for s in shares):
                            break
                    time.sleep(0.2)
                stop.set()
                for t in threads:
                    t.join()
                with lock:
                    for key in sorted(unanswered):
                        status, body = post(port, key)
                        if status == 200:
                            answered[key] = body["result"]["receipt"]
                    unanswered -= set(answered)
                service.send_signal(signal.SIGTERM)
                service.wait()
    finally:
        emulator.stdin.close()
        emulator.terminate()
        emulator.wait()
    with open(tape, encoding="utf-8-sig") as f:
        counts = tape_receipts(f.read())
    keys = len(answered) + len(unanswered)
    doubles = sorted(k for k, n in counts.items() if n > 1)
    losses = sorted(k for k in answered if counts.get(k, 0) == 0)
    numbers = [n for n in answered.values()]
    shared = len(numbers) - len(set(numbers))
    print(f"seed {a.seed}: kills {kills}, keys {keys}, answered {len(answered)}, "
          f"never answered {len(unanswered)}, registered {sum(counts.values())}, "
          f"doubles {len(doubles)}, losses {len(losses)}, receipt numbers shared {shared}")
    if doubles or losses or unanswered or shared:
        print("doubles:", doubles[:20], "losses:", losses[:20], "unanswered:",
              sorted(unanswered)[:20])
        print("work folder kept:", work)
        return 1
    subprocess.run(["rm", "-rf", work])
    return 0


if __name__ == "__main__":
    sys.exit(main())

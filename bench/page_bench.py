#!/usr/bin/python3
"""How lort serve's page bears a day of readings in Chromium: the trend given 86,400 points
(a day at one a second), the time to draw them all, then the time each new point takes as the
event stream brings it, the median and the worst of 200. Starts the build's virtual source and
lort serve on 127.0.0.1 for itself, and stops them.

    bench/page_bench.py [BUILD_DIR]       (default: build)
"""

import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests"))
from serve_page import browser  # noqa: E402

build = sys.argv[1] if len(sys.argv) > 1 else "build"
source = subprocess.Popen([f"{build}/tools/virtual_source/lort-virtual-source"],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
port = source.stdout.readline().strip()
server = subprocess.Popen([f"{build}/tools/lort/lort", "serve", "--port", port, "--http",
                           "127.0.0.1:0", "--watch", "80", "--every", "1"],
                          stderr=subprocess.PIPE, text=True)
try:
    http = re.search(r"serving http on 127\.0\.0\.1:(\d+)", server.stderr.readline()).group(1)
    driver = browser()
    driver.get(f"http://127.0.0.1:{http}/")
    time.sleep(1)
    # A day of readings before now, one a second, as the history would give them.
    # uPlot draws once the script that changed its data is over: a timer set after the change
    # runs once the drawing is done.
    drawn = driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        const now = Date.now() / 1000;
        state.times = []; state.kv = []; state.ma = [];
        for (let i = 86400; i > 0; --i) {
            state.times.push(now - i);
            state.kv.push(10 + 5 * Math.sin(i / 600));
            state.ma.push(1 + 0.5 * Math.sin(i / 600));
        }
        state.minutes = 1440;
        const start = performance.now();
        redraw();
        setTimeout(() => done(performance.now() - start), 0);""")
    steps = driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        const took = [];
        const step = () => {
            if (took.length === 200) {
                took.sort((a, b) => a - b);
                return done([took[100], took[199], state.times.length]);
            }
            const start = performance.now();
            addSample({time: new Date().toISOString(), kilovolts: 10, milliamperes: 1});
            redraw();
            setTimeout(() => { took.push(performance.now() - start); step(); }, 0);
        };
        step();""")
    driver.quit()
    print(f"a day at one reading a second ({steps[2]} points) drawn in {drawn:.1f} ms;")
    print(f"each new point then drawn in {steps[0]:.1f} ms at the median, {steps[1]:.1f} ms "
          "at the worst of 200")
finally:
    server.terminate()
    server.wait()
    source.terminate()
    source.wait()

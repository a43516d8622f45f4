#!/usr/bin/python3
"""lort serve's page in a real browser, Debian's Chromium headless through Selenium: it loads
with no request leaving 127.0.0.1, shows the source as the console words it, and its trend
takes the server's history and each new reading. Prints what it found wrong, exits 1 if
anything was.

    serve_page.py up HTTP_PORT SECONDS SCREENSHOT   a source that answers, watched every SECONDS
    serve_page.py silent HTTP_PORT                  a source that does not answer
    serve_page.py readonly HTTP_PORT                no control shown, and none taken
    serve_page.py control HTTP_PORT TOKEN SCREENSHOT  Пуск, two steps up and a check
    serve_page.py picture HTTP_PORT FILE            the page as it stands, for the README
"""

import json
import os
import sys
import time
from urllib.parse import urlparse

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

failures = []


def expect(what, got, wanted):
    if got != wanted:
        failures.append(f"{what}: {got!r}, wanted {wanted!r}")


def browser():
    options = webdriver.ChromeOptions()
    for argument in ("--headless=new", "--disable-gpu", "--window-size=1280,800",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--no-first-run", "--disable-quic"):
        options.add_argument(argument)
    # Chromium does not start as root with its sandbox; nobody else needs it off.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def requested_hosts(driver):
    hosts = set()
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message["method"] == "Network.requestWillBeSent":
            url = message["params"]["request"]["url"]
            if not url.startswith("data:"):
                hosts.add(urlparse(url).hostname)
    return hosts


def wait_for(driver, script, wanted, seconds):
    end = time.monotonic() + seconds
    got = driver.execute_script(script)
    while got != wanted and time.monotonic() < end:
        time.sleep(0.05)
        got = driver.execute_script(script)
    return got


def up(port, every, screenshot):
    driver = browser()
    try:
        driver.get(f"http://127.0.0.1:{port}/")
        expect("the link word", wait_for(
            driver, "return document.querySelector('.source .word')?.textContent", "в сети", 5),
            "в сети")
        expect("the voltage", driver.execute_script(
            "return document.querySelector('.source .kv').textContent"), "0.000 кВ")
        points = driver.execute_script("return plot.data[0].length")
        if points < 2:
            failures.append(f"the trend has {points} points of the history")
        # A new point within two periods of the watch.
        start = time.monotonic()
        later = points
        while later == points and time.monotonic() - start < 2 * float(every):
            time.sleep(0.02)
            later = driver.execute_script("return plot.data[0].length")
        if later <= points:
            failures.append(f"no new point within {2 * float(every)} s")
        # The CSV of the stretch shown is the server's history of it, row for row.
        csv = driver.execute_async_script(
            "const done = arguments[0]; fetch(csvAddress()).then(r => r.text()).then(done);")
        rows = csv.strip().split("\n")
        expect("the CSV's header", rows[0], "time,address,state,kilovolts,milliamperes,port")
        stretch = driver.execute_script("return shownStretch()")
        history = driver.execute_async_script(
            "const done = arguments[1]; fetch('/api/history?address=80&since=' + arguments[0])"
            ".then(r => r.json()).then(done);", stretch["from"])
        wanted = [h["time"] for h in history if h["time"] <= rows[-1].split(",")[0]]
        expect("the CSV's times", [row.split(",")[0] for row in rows[1:]], wanted)
        png = driver.execute_script("return plot.ctx.canvas.toDataURL('image/png')")
        if not png.startswith("data:image/png;base64,"):
            failures.append("no PNG of the trend")
        driver.save_screenshot(screenshot)
        expect("hosts the page asked", requested_hosts(driver), {"127.0.0.1"})
        errors = [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]
        expect("the console's errors", errors, [])
    finally:
        driver.quit()


def silent(port):
    driver = browser()
    try:
        driver.get(f"http://127.0.0.1:{port}/")
        expect("the link word", wait_for(
            driver, "return document.querySelector('.source .word')?.textContent", "нет связи",
            5), "нет связи")
        expect("the readings grey", driver.execute_script(
            "return document.querySelector('.source .kv').classList.contains('stale')"), True)
    finally:
        driver.quit()


def readonly(port):
    driver = browser()
    try:
        driver.get(f"http://127.0.0.1:{port}/")
        wait_for(driver, "return document.querySelector('.source .word')?.textContent", "в сети", 5)
        expect("control shown", driver.execute_script(
            "return document.getElementById('control').hidden"), True)
        status = driver.execute_async_script(
            "const done = arguments[0]; fetch('/api/control/up?address=80', {method: 'POST'})"
            ".then(r => done(r.status));")
        expect("a POST without the token", status, 403)
    finally:
        driver.quit()


def control(port, token, screenshot):
    driver = browser()
    try:
        driver.get(f"http://127.0.0.1:{port}/")
        wait_for(driver, "return document.querySelector('.source .word')?.textContent", "в сети", 5)
        expect("control offered", driver.execute_script(
            "return document.getElementById('control').hidden"), False)
        expect("commands before the token", driver.execute_script(
            "return document.getElementById('commands').hidden"), True)
        status = driver.execute_async_script(
            "const done = arguments[0]; fetch('/api/control/up?address=80', {method: 'POST'})"
            ".then(r => done(r.status));")
        expect("a POST without the token", status, 401)
        driver.find_element("id", "token").send_keys(token)
        driver.find_element("css selector", "#login button").click()
        # Пуск asks first: turned down, nothing is sent; taken, the output goes on.
        driver.find_element("css selector", "[data-command=start]").click()
        alert = driver.switch_to.alert
        if "80" not in alert.text:
            failures.append(f"Пуск asks without the address: {alert.text!r}")
        alert.dismiss()
        driver.find_element("css selector", "[data-command=start]").click()
        driver.switch_to.alert.accept()
        time.sleep(0.3)
        for _ in range(2):
            driver.find_element("css selector", "[data-command=up]").click()
            time.sleep(0.3)
        driver.find_element("css selector", "[data-command=check]").click()
        expect("the voltage after two steps", wait_for(
            driver, "return document.querySelector('.source .kv').textContent", "1.000 кВ", 3),
            "1.000 кВ")
        expect("the events listed", wait_for(
            driver, "return document.querySelectorAll('#events li').length >= 4", True, 3), True)
        driver.save_screenshot(screenshot)
    finally:
        driver.quit()


def picture(port, file):
    driver = browser()
    try:
        driver.get(f"http://127.0.0.1:{port}/")
        time.sleep(2)
        driver.save_screenshot(file)
    finally:
        driver.quit()


if __name__ == "__main__":
    modes = {"up": up, "silent": silent, "readonly": readonly, "control": control,
             "picture": picture}
    modes[sys.argv[1]](*sys.argv[2:])
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)

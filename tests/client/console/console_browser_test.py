#!/usr/bin/env python3
"""The console's page in a real browser.

Starts velmar-client on the bridge's port with its console, starts a game (the bridge driver)
that the SDK connects to the client, opens the printed console address in headless Chromium,
waits for the game's session to appear on the page, clicks "overlay up" and waits until the
bridge's IsIGOUp is true after an Update. Saves a screenshot of the page.

  console_browser_test.py --client PATH --driver PATH --bridge PATH --screenshot PNG
                          [--runner PATH] [--chromium PATH] [--chromedriver PATH]

With --runner (the Windows build's wine-run), the client and the game are Windows programs run
through it, and the paths given to them are Windows paths; the browser stays on the host.
The client records itself as the installed client with its own --register, and takes the
record back with --unregister at the end.

Chromium and chromedriver are taken from the options, else from the environment variables
VELMAR_CHROMIUM and VELMAR_CHROMEDRIVER, else from PATH.
"""

import argparse
import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

LSX_PORT = 3216  # the bridge always connects to the default port


class Failure(Exception):
    pass


class Lines:
    """The lines a process writes to a pipe, read on a thread of their own."""

    def __init__(self, name, pipe):
        self.name = name
        self.queue = queue.Queue()
        self.seen = []
        thread = threading.Thread(target=self._read, args=(pipe,), daemon=True)
        thread.start()

    def _read(self, pipe):
        for line in pipe:
            self.queue.put(line.rstrip("\n"))
        self.queue.put(None)

    def next(self, timeout):
        try:
            line = self.queue.get(timeout=timeout)
        except queue.Empty:
            raise Failure(f"{self.name} printed nothing for {timeout} s; so far: {self.seen}")
        if line is None:
            raise Failure(f"{self.name} ended; it printed: {self.seen}")
        self.seen.append(line)
        return line

    def wait_for(self, pattern, timeout):
        """The first line that matches pattern, within timeout seconds."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise Failure(f"{self.name} did not print /{pattern}/ within {timeout} s; "
                              f"it printed: {self.seen}")
            match = re.fullmatch(pattern, self.next(left))
            if match:
                return match


def find_program(given, variable, names):
    for candidate in [given, os.environ.get(variable)] + [shutil.which(n) for n in names]:
        if candidate and os.path.isfile(candidate) and os.access(candidate, os.X_OK):
            return candidate
    raise Failure(f"{names[0]} is not installed (Debian packages chromium and chromium-driver; "
                  f"scripts/install-deps installs them) and {variable} names no program")


def open_browser(chromium, chromedriver, work, log):
    options = Options()
    options.binary_location = chromium
    for argument in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--disable-dev-shm-usage", "--window-size=1600,1100",
                     f"--user-data-dir={os.path.join(work, 'profile')}"]:
        options.add_argument(argument)
    if os.geteuid() == 0:
        # Chromium refuses to run as root inside its sandbox.
        options.add_argument("--no-sandbox")
    service = Service(executable_path=chromedriver, log_path=log)
    return webdriver.Chrome(service=service, options=options)


def session_row(browser, content_id):
    """The sessions table's row of an encrypted session of the game, or None."""
    for row in browser.find_elements(By.CSS_SELECTOR, "#sessions tbody tr"):
        cells = [cell.text for cell in row.find_elements(By.TAG_NAME, "td")]
        if len(cells) >= 4 and cells[3] == content_id and cells[1] == "encrypted":
            return row
    return None


def traffic_elements(browser):
    """(direction, element) of every row of the traffic table."""
    rows = []
    for row in browser.find_elements(By.CSS_SELECTOR, "#traffic tbody tr"):
        cells = row.find_elements(By.TAG_NAME, "td")
        if len(cells) >= 3:
            rows.append((cells[1].get_attribute("class"), cells[2].text))
    return rows


def windows_path(path):
    """A host path as a Windows program under Wine names it (the root is drive Z:)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def traffic_latencies(browser, element):
    """The latency cells of the traffic rows of element."""
    cells = []
    for row in browser.find_elements(By.CSS_SELECTOR, "#traffic tbody tr"):
        columns = row.find_elements(By.TAG_NAME, "td")
        if len(columns) >= 6 and columns[2].text == element:
            cells.append(columns[5].text)
    return cells


def run(args, work, logs):
    chromium = find_program(args.chromium, "VELMAR_CHROMIUM", ["chromium", "chromium-browser"])
    chromedriver = find_program(args.chromedriver, "VELMAR_CHROMEDRIVER", ["chromedriver"])

    runner = [args.runner] if args.runner else []
    program_path = windows_path if args.runner else os.path.abspath

    # The installation record the SDK reads names the client we start, so the SDK finds it
    # running and connects instead of starting one of its own. The client writes it itself.
    config = os.path.join(work, "config")
    os.makedirs(config)
    scenario = os.path.join(work, "quiet.json")
    with open(scenario, "w") as file:
        file.write('{"description": "no events unasked", "timeline": [], '
                   '"exitAfterSessions": 1}\n')
    env = dict(os.environ, XDG_CONFIG_HOME=config)
    for name in ["ContentId", "KZConnectionId", "VELMAR_CLIENT_SCENARIO"]:
        env.pop(name, None)

    def client_task(option):
        done = subprocess.run(runner + [args.client, option], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, text=True,
                              env=env, timeout=60)
        if done.returncode != 0:
            raise Failure(f"velmar-client {option} exited with {done.returncode}: {done.stdout}")
        print(f"velmar-client {option}: {done.stdout.strip()}")

    client_task("--register")
    processes = []
    try:
        client = subprocess.Popen(
            runner + [args.client, "--port", str(LSX_PORT), "--console", "0", "--scenario",
                      program_path(scenario)],
            stdout=subprocess.PIPE, stderr=open(logs["client"], "w"), stdin=subprocess.DEVNULL,
            text=True, env=env)
        processes.append(client)
        client_lines = Lines("velmar-client", client.stdout)
        client_lines.wait_for(rf"listening on 127\.0\.0\.1:{LSX_PORT}", 20)
        address = client_lines.wait_for(
            r"console at (http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32}))", 5).group(1)

        game = subprocess.Popen(runner + [args.driver, program_path(args.bridge), "120"],
                                stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=open(logs["game"], "w"),
                                text=True, env=env)
        processes.append(game)
        game_lines = Lines("the game", game.stdout)
        game_lines.wait_for("started", 60)
        game_lines.wait_for(r"update 1: IsIGOUp false", 10)

        browser = open_browser(chromium, chromedriver, work, logs["chromedriver"])
        try:
            browser.get(address)
            wait = WebDriverWait(browser, 20)
            try:
                row = wait.until(lambda b: session_row(b, "730418"))
            except TimeoutException:
                raise Failure("the page never showed the game's encrypted session; sessions: " +
                              browser.find_element(By.ID, "sessions").text)
            row.click()
            try:
                wait.until(lambda b: ("dir-received", "ChallengeResponse") in traffic_elements(b))
            except TimeoutException:
                raise Failure(f"the page shows no ChallengeResponse: {traffic_elements(browser)}")

            # Answers carry their latency, and their requests show it too.
            try:
                wait.until(lambda b: any(re.fullmatch(r"\d+ ms( error)?", latency) for latency
                                         in traffic_latencies(b, "GetProfile")))
            except TimeoutException:
                raise Failure("no GetProfile row shows a latency: "
                              f"{traffic_latencies(browser, 'GetProfile')}")
            # Until the click, the overlay is down.
            if any("IsIGOUp true" in line for line in game_lines.seen):
                raise Failure(f"the overlay was up before the click: {game_lines.seen}")
            browser.find_element(By.XPATH, "//button[normalize-space()='overlay up']").click()
            update = game_lines.wait_for(r"update (\d+): IsIGOUp true", 15).group(1)
            print(f"IsIGOUp became true in update {update}")

            try:
                wait.until(lambda b: ("dir-sent", "IGOEvent") in traffic_elements(b))
                wait.until(lambda b: "IGOEvent sent to session 1" in
                           b.find_element(By.ID, "action-result").text)
            except TimeoutException:
                raise Failure(f"the page does not show the IGOEvent it sent: "
                              f"{traffic_elements(browser)}")
            # The document of the event, pretty-printed, for the screenshot.
            for row in browser.find_elements(By.CSS_SELECTOR, "#traffic tbody tr"):
                if "IGOEvent" in row.text:
                    row.click()
            wait.until(lambda b: 'State="UP"' in b.find_element(By.ID, "document").text)
            os.makedirs(os.path.dirname(os.path.abspath(args.screenshot)), exist_ok=True)
            if not browser.save_screenshot(args.screenshot):
                raise Failure(f"the screenshot could not be saved to {args.screenshot}")
            # Paused, the view holds new documents back until it resumes.
            browser.find_element(By.ID, "pause").click()
            before = len(traffic_elements(browser))
            browser.find_element(By.XPATH, "//button[normalize-space()='overlay down']").click()
            wait.until(lambda b: b.find_element(By.ID, "paused-count").text.endswith(" new"))
            if len(traffic_elements(browser)) != before:
                raise Failure("the paused view took a new document")
            browser.find_element(By.ID, "pause").click()
            wait.until(lambda b: len(traffic_elements(b)) > before)

            # The page fits a window 1024 pixels wide, with no sideways scrolling.
            browser.set_window_size(1024, 768)
            wait.until(lambda b: b.execute_script("return window.innerWidth") <= 1024)
            width = browser.execute_script("return document.documentElement.scrollWidth")
            inner = browser.execute_script("return window.innerWidth")
            if width > inner:
                raise Failure(f"at 1024 pixels the page is {width} pixels wide")
            narrow = os.path.splitext(args.screenshot)[0] + "-1024.png"
            browser.save_screenshot(narrow)
            print(f"screenshot: {args.screenshot}")
        finally:
            browser.quit()

        game.stdin.write("quit\n")
        game.stdin.flush()
        game_lines.wait_for(r"shutdown clean", 30)
        game.wait(timeout=30)
        # The scenario ends the client with the game's session.
        client.wait(timeout=30)
    finally:
        for process in reversed(processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        client_task("--unregister")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--client", required=True)
    parser.add_argument("--driver", required=True)
    parser.add_argument("--bridge", required=True)
    parser.add_argument("--screenshot", required=True)
    parser.add_argument("--runner")
    parser.add_argument("--chromium")
    parser.add_argument("--chromedriver")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="velmar-console-browser-")
    logs = {name: os.path.join(work, name + ".log") for name in ["client", "game", "chromedriver"]}
    try:
        run(args, work, logs)
        print("console browser test passed")
        return 0
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        for name, path in logs.items():
            if os.path.exists(path):
                with open(path, errors="replace") as log:
                    tail = log.read()[-6000:]
                print(f"--- {name} log ---\n{tail}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""A small DevTools client for the browser tests: opens a page in a running headless
Chromium, answers HTTP Basic challenges with the credentials given, waits until a
JavaScript expression is true (evaluated on the opened page, and on any page it leads to,
once parsed), prints its value as one JSON line and saves a screenshot. What the page's
Content-Security-Policy refused (the browser's security messages) is printed with the
value ("csp"), and fails the run: the pages must work under their own policy. A dialog
the page opens (a confirmation) is accepted, and its text printed with the value
("dialogs").

  devtools_client.py --port P --url URL [--user U --password W] --until EXPR
                     [--screenshot FILE] [--timeout SECONDS]

Exit status 0 when the expression became true, 1 when it did not in time, 2 when the
browser could not be reached, 3 when it became true but the policy refused something."""
import argparse
import base64
import json
import sys
import time
import urllib.request

import websocket


class Session:
    def __init__(self, url, timeout):
        self.timeout = timeout
        self.ws = websocket.create_connection(url, timeout=timeout)
        self.next_id = 0
        self.events = []
        self.auth = None
        self.dialogs = []

    def call(self, method, **params):
        self.next_id += 1
        ident = self.next_id
        self.ws.send(json.dumps({"id": ident, "method": method, "params": params}))
        while True:
            msg = json.loads(self.ws.recv())
            if msg.get("id") == ident:
                if "error" in msg:
                    raise RuntimeError("%s: %s" % (method, msg["error"]))
                return msg.get("result", {})
            self.handle(msg)

    def handle(self, msg):
        method = msg.get("method")
        params = msg.get("params", {})
        if method == "Fetch.authRequired":
            answer = {"response": "CancelAuth"}
            if self.auth is not None:
                answer = {"response": "ProvideCredentials", "username": self.auth[0],
                          "password": self.auth[1]}
            self.send("Fetch.continueWithAuth", requestId=params["requestId"],
                      authChallengeResponse=answer)
        elif method == "Fetch.requestPaused":
            self.send("Fetch.continueRequest", requestId=params["requestId"])
        elif method == "Page.javascriptDialogOpening":
            # A confirmation is answered OK, as the operator who clicked would; its text is
            # printed with the value ("dialogs").
            self.dialogs.append(params.get("message", ""))
            self.send("Page.handleJavaScriptDialog", accept=True)
        else:
            self.events.append(msg)

    def send(self, method, **params):
        self.next_id += 1
        self.ws.send(json.dumps({"id": self.next_id, "method": method, "params": params}))

    # Handles what the browser sends within the given seconds; a call afterwards waits for
    # its answer as long as the session's timeout again (a busy page can take seconds).
    def pump(self, seconds):
        self.ws.settimeout(seconds)
        try:
            self.handle(json.loads(self.ws.recv()))
        except websocket.WebSocketTimeoutException:
            pass
        finally:
            self.ws.settimeout(self.timeout)

    def seen(self, method):
        return any(e.get("method") == method for e in self.events)

    # The browser's messages of what a Content-Security-Policy refused.
    def refused(self):
        out = []
        for e in self.events:
            entry = e.get("params", {}).get("entry", {})
            if (e.get("method") == "Log.entryAdded" and
                    "Content Security Policy" in entry.get("text", "")):
                out.append(entry["text"])
        return out


def page_target(port, deadline):
    while time.time() < deadline:
        try:
            with urllib.request.urlopen("http://127.0.0.1:%d/json" % port, timeout=2) as r:
                for t in json.load(r):
                    if t.get("type") == "page":
                        return t["webSocketDebuggerUrl"]
        except OSError:
            pass
        time.sleep(0.2)
    return None


# The browser's words for an evaluation that a navigation of the page ended.
NAVIGATED = ("Inspected target navigated or closed", "Execution context was destroyed",
             "Cannot find context with specified id")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--url", required=True)
    ap.add_argument("--user")
    ap.add_argument("--password")
    ap.add_argument("--until", required=True)
    ap.add_argument("--screenshot")
    ap.add_argument("--timeout", type=float, default=30)
    a = ap.parse_args()
    deadline = time.time() + a.timeout
    target = page_target(a.port, deadline)
    if target is None:
        print(json.dumps({"error": "no browser on port %d" % a.port}))
        return 2
    s = Session(target, a.timeout)
    if a.user is not None:
        s.auth = (a.user, a.password or "")
    s.call("Fetch.enable", handleAuthRequests=True, patterns=[{"urlPattern": "*"}])
    s.call("Page.enable")
    s.call("Log.enable")
    s.call("Page.navigate", url=a.url)
    # The page shown before the navigation stays until the new one is parsed: nothing is
    # evaluated before that, nor on any page still being parsed (a page that comes in
    # chunks has its title before its body).
    while time.time() < deadline and not s.seen("Page.domContentEventFired"):
        s.pump(0.2)
    until = "document.readyState=='loading'?null:(%s)" % a.until
    value = None
    while time.time() < deadline:
        s.pump(0.2)
        try:
            r = s.call("Runtime.evaluate", expression=until, returnByValue=True)
        except RuntimeError as e:
            # A click of the expression's own loads the next page: an evaluation that the
            # navigation cut short is asked again on the new page.
            if any(m in str(e) for m in NAVIGATED):
                continue
            raise
        value = r.get("result", {}).get("value")
        if value:
            break
    if a.screenshot:
        shot = s.call("Page.captureScreenshot", format="png")
        with open(a.screenshot, "wb") as f:
            f.write(base64.b64decode(shot["data"]))
    refused = s.refused()
    out = {"value": value, "csp": refused} if refused else {"value": value}
    if s.dialogs:
        out["dialogs"] = s.dialogs
    if not value:
        # Where the page stood when time ran out, for the failure's message.
        out["parsed"] = s.seen("Page.domContentEventFired")
        s.timeout = 5
        s.ws.settimeout(s.timeout)
        try:
            r = s.call("Runtime.evaluate", returnByValue=True,
                       expression="[document.readyState, document.title, location.href]")
            out["page"] = r.get("result", {}).get("value")
        except (RuntimeError, websocket.WebSocketException) as e:
            out["page"] = str(e)
    print(json.dumps(out))
    if not value:
        return 1
    return 3 if refused else 0


if __name__ == "__main__":
    sys.exit(main())

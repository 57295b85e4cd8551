#!/usr/bin/python3
"""Memory of the service stand-ins over a long run: N generation requests
(each carrying a photo-like 384 x 256 JPEG in Base64, about 40 KB, as the
program sends) on 15 kept-alive connections at once, as the page's batch
screen keeps in flight. Prints the stand-ins' resident size before the
requests, its peak and its size after them, beside the goal: at most 50 MB
more after 5,000 requests.

    bench/stand_ins_memory_bench.py [BUILD_DIR] [--requests N]
"""
import argparse
import base64
import http.client
import io
import json
import os
import sys
import threading

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))

from batch_generation_bench import memory_kib  # noqa: E402
from fake_services import FakeServices  # noqa: E402

AT_ONCE = 15
GROWTH_GOAL_MB = 50


def photo_like_base64():
    """What image_to_base64 makes of a photograph: a 384 x 256 JPEG at quality 75 with fine detail."""
    size = (384, 256)
    gradient = Image.linear_gradient("L").resize(size)
    channels = [Image.blend(Image.effect_noise(size, 40), gradient, 0.5) for _ in range(3)]
    out = io.BytesIO()
    Image.merge("RGB", channels).save(out, "JPEG", quality=75, subsampling=0)
    return base64.b64encode(out.getvalue()).decode()


def generation_body(userid, picture):
    body = {"base64Image": picture, "filename": "harbour.jpg", "function": "chinesegetkeywords",
            "imageType": "image/jpeg", "preinput": "", "userid": userid}
    return json.dumps(body, sort_keys=True, separators=(",", ":"))


def send_all(services, headers, body, count):
    host, port = services.origin.removeprefix("https://").split(":")
    failures = []

    def sender(share):
        connection = http.client.HTTPSConnection(host, int(port), context=services.context)
        for _ in range(share):
            connection.request("POST", "/normal", body, headers)
            reply = connection.getresponse()
            reply.read()
            if reply.status != 200:
                failures.append(reply.status)
                return
        connection.close()

    threads = [threading.Thread(target=sender, args=(count // AT_ONCE + (i < count % AT_ONCE),))
               for i in range(AT_ONCE)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    if failures:
        raise RuntimeError("a request failed with status %d" % failures[0])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--requests", type=int, default=5000)
    options = parser.parse_args()
    with FakeServices(os.path.join(options.build, "fake-services")) as services:
        status, text = services.call("POST", "/auth/login",
                                     json.dumps({"email": "demo@example.com", "password": "demo"}),
                                     {"Content-Type": "application/json"})
        if status != 200:
            raise RuntimeError("sign-in failed: %d %s" % (status, text))
        answer = json.loads(text)
        userid, token = str(answer["user"]["userid"]), answer["token"]
        headers = {"Authorization": "Bearer " + token, "Content-Type": "application/json"}
        body = generation_body(userid, photo_like_base64())
        pid = services.process.pid
        send_all(services, headers, body, AT_ONCE)  # the connections' threads and buffers are made
        before = memory_kib(pid, "VmRSS")
        send_all(services, headers, body, options.requests)
        peak, after = memory_kib(pid, "VmHWM"), memory_kib(pid, "VmRSS")
    print("%d generation requests of %.0f KB, %d at once" % (options.requests, len(body) / 1e3, AT_ONCE))
    print("stand-ins: before %.0f MB | peak %.0f MB | after %.0f MB, %+.0f MB (goal <= +%d)"
          % (before / 1024, peak / 1024, after / 1024, (after - before) / 1024, GROWTH_GOAL_MB))


if __name__ == "__main__":
    main()

"""Runs a command with the account and generation services' stand-ins
(build/fake-services) started first and named in its environment, as
scripts/run --demo does; the stand-ins end when the command has ended.
Usage: with_stand_ins.py FAKE_SERVICES COMMAND [ARGUMENTS...]"""
import os
import subprocess
import sys

services = subprocess.Popen([sys.argv[1]], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
first = services.stdout.readline().split()
origin = first[0].removeprefix("origin=")
ca_file = first[1].removeprefix("ca=")
env = dict(os.environ, LEXIN_ACCOUNT_ORIGIN=origin, LEXIN_CA_FILE=ca_file)
status = subprocess.call(sys.argv[2:], env=env)
services.stdin.close()
services.wait()
sys.exit(status)

// Starts tools/page-host and Debian's Chromium (through playwright-core) for
// one test file, and gives the tests a page with the host's bridge injected
// before the page's own scripts, as the window injects its own.
import { spawn } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

const buildDir = process.env.LEXIN_BUILD_DIR;
const sourceDir = process.env.LEXIN_SOURCE_DIR;
if (!buildDir || !sourceDir) throw new Error('LEXIN_BUILD_DIR and LEXIN_SOURCE_DIR must be set (run through ctest)');

export const CHROMIUM_FLAGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--disable-quic', '--no-first-run',
];

function startPageHost(args, dataDir, env) {
  return new Promise((resolve, reject) => {
    const child = spawn(path.join(buildDir, 'page-host'), args, {
      stdio: ['ignore', 'pipe', 'inherit'],
      env: { ...process.env, ...env, XDG_DATA_HOME: dataDir },
    });
    let seen = '';
    child.stdout.on('data', (chunk) => {
      seen += chunk;
      const match = /listening on (\S+) key (\w+)/.exec(seen);
      if (match) resolve({ child, origin: match[1], key: match[2] });
    });
    child.on('exit', (code) => reject(new Error(`page-host ended with ${code} before listening`)));
  });
}

// One page-host (recording the calls it receives) and one browser for a test
// file; `env` adds to page-host's environment (the stand-ins' origin and CA).
// The host's key for this run goes to this browser alone, as the cookie its
// pages send with every request to the host.
export async function openHarness({ env = {} } = {}) {
  const dataDir = await mkdtemp(path.join(tmpdir(), 'lexin-web-data-'));
  const host = await startPageHost(['--record-calls'], dataDir, env);
  const userDataDir = await mkdtemp(path.join(tmpdir(), 'lexin-chromium-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_FLAGS,
    viewport: { width: 1650, height: 1000 },  // the window's smallest size
  });
  const keyCookie = `page_host_key=${host.key}`;
  await context.addCookies([{
    name: 'page_host_key', value: host.key, url: host.origin, httpOnly: true, sameSite: 'Strict',
  }]);
  const hostBridge = await readFile(path.join(sourceDir, 'tools/page-host/host-bridge.js'), 'utf8');

  const harness = {
    origin: host.origin,
    context,

    // A fresh page of the app; `withShell` false leaves out the shell's interface.
    // With the shell, it is handed over once the page's start-up call for the
    // version it shows has been answered, so that call never lands in a
    // test's recorded calls.
    async openPage({ withShell = true, initScript = null, beforeGoto = null } = {}) {
      const page = await context.newPage();
      const consoleLines = [];
      page.on('console', (message) => consoleLines.push(message.text()));
      page.on('pageerror', (error) => consoleLines.push('pageerror: ' + error.message));
      if (withShell) await page.addInitScript({ content: hostBridge });
      if (initScript) await page.addInitScript({ content: initScript });
      if (beforeGoto) await beforeGoto(page);
      page.consoleLines = consoleLines;
      await page.goto(host.origin + '/');
      await page.waitForFunction(() => typeof window.electronAPI === 'object');
      if (withShell) {
        await page.waitForFunction(() => document.querySelector('#login_verson').textContent !== '');
      }
      return page;
    },

    async request(method, route, body) {
      const response = await fetch(host.origin + route, {
        method,
        headers: body === undefined ? { Cookie: keyCookie } : { Cookie: keyCookie, 'Content-Type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      if (!response.ok) throw new Error(`${method} ${route}: ${response.status}`);
      return response.status === 204 ? null : response.json();
    },

    recordedCalls() { return harness.request('GET', '/__host/calls'); },
    forgetCalls() { return harness.request('DELETE', '/__host/calls'); },
    emit(event, payload) { return harness.request('POST', '/__host/emit', { event, payload }); },
    // The answer of the next native dialog: { folder }, { save }, { button } or { cancel: true }.
    scriptDialog(answer) { return harness.request('POST', '/__host/dialog', answer); },

    async close() {
      await context.close();
      host.child.kill('SIGTERM');
      await rm(userDataDir, { recursive: true, force: true });
      await rm(dataDir, { recursive: true, force: true });
    },
  };
  return harness;
}

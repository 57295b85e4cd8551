// The account and generation services' stand-ins (build/fake-services) for
// the screen tests: started on loopback TLS with a throwaway CA, driven
// through their control routes.
import { spawn } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import https from 'node:https';
import path from 'node:path';
import readline from 'node:readline';

const buildDir = process.env.LEXIN_BUILD_DIR;

function firstLine(stream) {
  return new Promise((resolve, reject) => {
    const lines = readline.createInterface({ input: stream });
    lines.once('line', (line) => resolve(line));
    lines.once('close', () => reject(new Error('the stand-ins ended before announcing their origin')));
  });
}

export async function startStandIns(args = []) {
  const child = spawn(path.join(buildDir, 'fake-services'), args, { stdio: ['pipe', 'pipe', 'inherit'] });
  const line = await firstLine(child.stdout);
  const match = /^origin=(\S+) ca=(\S+)$/.exec(line);
  if (!match) throw new Error('unexpected first line of the stand-ins: ' + line);
  const [, origin, caFile] = match;
  const ca = await readFile(caFile);

  function request(method, route, body) {
    return new Promise((resolve, reject) => {
      const sent = body === undefined ? null : JSON.stringify(body);
      const call = https.request(origin + route, {
        method, ca, headers: sent === null ? {} : { 'Content-Type': 'application/json' },
      }, (response) => {
        let text = '';
        response.setEncoding('utf8');
        response.on('data', (chunk) => { text += chunk; });
        response.on('end', () => {
          if (response.statusCode >= 400) return reject(new Error(`${method} ${route}: ${response.statusCode} ${text}`));
          return resolve(text === '' ? null : JSON.parse(text));
        });
      });
      call.on('error', reject);
      call.end(sent === null ? undefined : sent);
    });
  }

  return {
    origin,
    // What page-host (and so the program's commands) needs to reach them.
    env: { LEXIN_ACCOUNT_ORIGIN: origin, LEXIN_CA_FILE: caFile },
    requests: () => request('GET', '/__requests'),
    clear: () => request('DELETE', '/__requests'),
    script: (answer) => request('POST', '/__script', answer),
    clearScripts: () => request('DELETE', '/__script'),
    stats: () => request('GET', '/__stats'),
    resetStats: () => request('DELETE', '/__stats'),
    state: () => request('GET', '/__state'),
    setState: (values) => request('POST', '/__state', values),
    close() {
      const ended = new Promise((resolve) => child.once('exit', resolve));
      child.stdin.end();
      return ended;
    },
  };
}

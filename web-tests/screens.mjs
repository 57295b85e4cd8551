// Steps of the user through the page's screens, for the screen tests.

// The page once the sign-in state is known: the loading overlay has given way.
export async function loadedPage(harness, options) {
  const page = await harness.openPage(options);
  await page.waitForFunction(() => document.getElementById('loading').style.display === 'none');
  return page;
}

export async function openFolder(harness, page, folder) {
  await harness.scriptDialog({ folder });
  // The same folder may be open already, so its name alone does not say that
  // this opening is over: an opening empties the name first and sets it last.
  await page.evaluate(() => {
    const name = document.getElementById('workingDirectory');
    window.folderNameChanged = false;
    new MutationObserver((records, observer) => {
      window.folderNameChanged = true;
      observer.disconnect();
    }).observe(name, { childList: true, characterData: true, subtree: true });
  });
  await page.click('#openFolder');
  await page.waitForFunction((expected) => window.folderNameChanged
    && document.getElementById('workingDirectory').textContent === expected
    && document.getElementById('fullscreen-gif').style.display === 'none', folder);
}

export function listState(page) {
  return page.evaluate(() => {
    const navigator = document.getElementById('navigator');
    return {
      files: Array.from(document.querySelectorAll('#iptcList tr.iptcitem')).map((row) => row.dataset.filename),
      page: navigator && navigator.dataset.page,
      pages: navigator && navigator.dataset.totalpage,
      loaded: document.getElementById('fileTotalNumber').textContent,
      filtered: document.getElementById('currentfilter').textContent,
      selected: document.getElementById('selectnumber').textContent,
      fee: document.getElementById('totalfee').textContent,
    };
  });
}

// Waits until the list shows this page (and, when given, these counts).
export async function waitForList(page, expected) {
  await page.waitForFunction((wanted) => {
    const navigator = document.getElementById('navigator');
    if (!navigator) return false;
    const counts = {
      page: navigator.dataset.page,
      selected: document.getElementById('selectnumber').textContent,
      filtered: document.getElementById('currentfilter').textContent,
      first: (document.querySelector('#iptcList tr.iptcitem') || { dataset: {} }).dataset.filename,
    };
    return Object.keys(wanted).every((key) => String(counts[key]) === String(wanted[key]));
  }, expected);
}

// The in-page message box once it shows: its title, message and buttons.
export async function messageBox(page) {
  await page.waitForSelector('#custom-message-box-overlay');
  return page.evaluate(() => ({
    title: document.querySelector('.custom-message-box-title').textContent,
    message: document.querySelector('.custom-message-box-body').innerText,
    buttons: Array.from(document.querySelectorAll('.custom-message-box-button')).map((b) => b.textContent),
    help: (document.querySelector('.custom-message-box-help a') || {}).textContent || null,
  }));
}

// Presses a button of the box on screen and waits until that box is gone (another may follow it).
export async function answerBox(page, label) {
  const box = await page.waitForSelector('#custom-message-box-overlay');
  await page.click(`.custom-message-box-button:text-is("${label}")`);
  await page.waitForFunction((element) => !element.isConnected, box);
}

export async function isShown(page, selector) {
  return page.evaluate((s) => {
    const element = document.querySelector(s);
    return !!element && getComputedStyle(element).display !== 'none';
  }, selector);
}

// Records the page's calls of these functions (page-wide ones, or bridge
// methods as 'electronAPI.name') at the moment they are made, and each answer
// once it has arrived: window.bridgeTrace.
export function traceCalls(page, names) {
  return page.evaluate((functions) => {
    window.bridgeTrace = [];
    for (const name of functions) {
      const [owner, key] = name.startsWith('electronAPI.') ? [window.electronAPI, name.slice(12)] : [window, name];
      const original = owner[key];
      owner[key] = (...args) => {
        const entry = { name, args, answered: false };
        window.bridgeTrace.push(entry);
        return original(...args).then((answer) => {
          entry.answered = true;
          entry.answer = answer;
          return answer;
        });
      };
    }
  }, names);
}

export async function tracedCalls(page, { clear = false } = {}) {
  return page.evaluate((forget) => {
    const calls = window.bridgeTrace.slice();
    if (forget) window.bridgeTrace = [];
    return calls;
  }, clear);
}

export function waitForTracedAnswers(page) {
  return page.waitForFunction(() => window.bridgeTrace.every((call) => call.answered));
}

// The last script the loader runs: every screen before it has been loaded.
console.log('[page] all page scripts are loaded');

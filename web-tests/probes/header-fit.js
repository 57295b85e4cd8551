// Everything of the header and toolbar that shows, and the user menu's
// sign-out link, with whatever lies outside the viewport. One expression, so
// that the browser tests and the window tests read the same probe.
(() => {
  const inside = (element) => {
    const box = element.getBoundingClientRect();
    return box.left >= 0 && box.right <= window.innerWidth && box.top >= 0 && box.bottom <= window.innerHeight;
  };
  const shown = Array.from(document.querySelectorAll('header *, .panel *'))
    .filter((element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility !== 'hidden');
  const signOut = document.getElementById('logoutButton');
  return {
    viewport: [window.innerWidth, window.innerHeight],
    pageWidth: document.documentElement.scrollWidth,
    outside: shown.filter((element) => !inside(element)).map((element) => element.id || element.className || element.tagName),
    signOutShown: inside(signOut) && signOut.getClientRects().length > 0,
  };
})()

// Site texts in table cells: every element under the matched cells either fits its own box or
// clips what does not fit. A text that runs visibly out of its box is listed.
export function spilled(page, selector) {
  return page.$$eval(selector, (cells) =>
    cells
      .flatMap((cell) => [cell, ...cell.querySelectorAll('*')])
      .filter((el) => el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).overflowX === 'visible')
      .map((el) => `${el.tagName.toLowerCase()}.${[...el.classList].join('.')}: ${el.textContent.trim().slice(0, 40)}`));
}

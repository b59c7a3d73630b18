// Marks the document while the window is out of sight (hidden, minimised or covered, as the
// web view reports it), so that the stylesheet can hold every animation still.
export function followVisibility(doc = document) {
  const apply = () => doc.documentElement.toggleAttribute('data-hidden', doc.visibilityState === 'hidden');
  doc.addEventListener('visibilitychange', apply);
  apply();
  return () => doc.removeEventListener('visibilitychange', apply);
}

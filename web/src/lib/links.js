// Addresses built into the page. The project site's origin comes from the build (the same
// setting the back end is built with); the others are the project's own pages.
/* global __SITE_ORIGIN__ */
export const SITE_ORIGIN =
  typeof __SITE_ORIGIN__ === 'string' && __SITE_ORIGIN__ ? __SITE_ORIGIN__ : 'https://karrowmere.example';

export const siteHost = (origin = SITE_ORIGIN) => {
  try {
    return new URL(origin).host.toUpperCase();
  } catch {
    return '';
  }
};

export const TERMS_PAGE = `${SITE_ORIGIN}/terms`;
export const DISCORD_INVITE = 'https://discord.gg/karrowmere';
export const SUPPORT_PAGE = `${SITE_ORIGIN}/support`;
export const AUTHOR_PAGE = `${SITE_ORIGIN}/about`;
export const CONTACT_EMAIL = 'team@karrowmere.example';
export const AVATAR_ORIGIN = 'https://minotar.net';

// What the page may hand to `open`: https pages of the project site or of the links above,
// mailto links, and folders (absolute paths the page built itself).
export function openable(target) {
  if (typeof target !== 'string' || target === '') return false;
  if (target.startsWith('mailto:')) return true;
  if (target.startsWith('/')) return !target.split('/').includes('..');
  try {
    const url = new URL(target);
    if (url.protocol !== 'https:') return false;
    const allowed = [SITE_ORIGIN, DISCORD_INVITE].map((u) => new URL(u).origin);
    return allowed.includes(url.origin);
  } catch {
    return false;
  }
}

// A picture named by a reply is used only as an https address on the project site's origin.
export function sitePicture(base, path) {
  if (typeof path !== 'string' || path === '') return null;
  try {
    const url = new URL(path, base || SITE_ORIGIN);
    return url.protocol === 'https:' && url.origin === new URL(base || SITE_ORIGIN).origin ? url.href : null;
  } catch {
    return null;
  }
}

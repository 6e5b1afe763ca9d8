/**
 * A page image by its path from the page's root ("/icons/x.png", as the catalog names them), made
 * relative to the document, so that the built page also opens from a file. Other addresses
 * (data:, http:) stay as they are.
 */
export function pageAsset(path: string): string {
  return path.startsWith('/') && !path.startsWith('//') ? `.${path}` : path;
}

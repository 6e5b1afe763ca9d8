// Which section of the My panel to bring into view when it opens: the sidebar's shortcuts open the
// panel at the repair or at the downloader. A view-side hand-over, read once by the opening panel.
export type MineSection = 'repair' | 'downloader';

let requested: MineSection | null = null;

export function requestMineSection(section: MineSection): void {
  requested = section;
}

export function takeMineSection(): MineSection | null {
  const section = requested;
  requested = null;
  return section;
}

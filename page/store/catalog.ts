import type { Catalog, Product } from './types';
import type { InstalledMap } from './products';

function product(p: {
  id: string;
  name: string;
  family: 'creation' | 'office';
  tagline: string;
  description: string;
  repo: string;
  version: string;
  asset: string;
  size?: number;
  sha256?: string;
  screens: number;
  notes: string;
}): Product {
  const screens = Array.from({ length: p.screens }, (_, i) => `/screens/${p.id}/0${i + 1}.png`);
  return {
    id: p.id,
    name: p.name,
    family: p.family,
    tagline: p.tagline,
    description: p.description,
    repo: `lirosstudio/${p.repo}`,
    icon: `/icons/${p.id}.png`,
    version: p.version,
    versionSource: 'GitHub',
    releasedAt: null,
    official: { kind: 'msi', url: '', size: null, sha256: null },
    github: {
      kind: 'portable',
      url: `https://github.com/lirosstudio/${p.repo}/releases/download/v${p.version}/${p.asset}`,
      size: p.size ?? null,
      sha256: p.sha256 ?? null,
    },
    screens,
    notes: p.notes,
  };
}

/** The catalog the page carries, shown until the core answers with its own. */
export const builtInCatalog: Catalog = {
  updatedAt: '2026-11-07T04:00:00Z',
  offline: true,
  products: [
    product({
      id: 'lumen-sketch',
      name: 'Lumen Sketch',
      family: 'creation',
      tagline: '轻快的手绘速写本，笔触跟手，灵感不丢',
      description:
        '为随手记录而生的数位速写工具：压感笔刷、无限画布与图层分组，打开即画。支持导出 PNG、PSD 与透明背景，适合概念草图、分镜和课堂笔记。',
      repo: 'lumen-sketch',
      version: '2.4.1',
      asset: 'LumenSketch-2.4.1-win64-portable.zip',
      size: 48_236_544,
      sha256: '9f2c4e7a1b3d5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8',
      screens: 2,
      notes: '## 2.4.1\n\n- 修复：压感笔在高分屏上偶尔断线的问题\n- 修复：导出 PSD 时图层分组顺序颠倒\n- 改进：无限画布缩放更跟手\n\n> 2.4 版本的画笔预设会自动迁移，无需手动导入。',
    }),
    product({
      id: 'atlas-draw',
      name: 'Atlas Draw',
      family: 'creation',
      tagline: '矢量插画与图标设计，一个窗口全搞定',
      description:
        '精确到像素的矢量绘图软件：布尔运算、路径编辑、智能参考线和色板管理。内置图标网格模板，一键导出多尺寸 SVG 与 PNG。',
      repo: 'atlas-draw',
      version: '1.8.0',
      asset: 'AtlasDraw-1.8.0-win64-portable.zip',
      screens: 2,
      notes: '## 1.8.0\n\n- 新增：**图标网格模板**，一键导出 16–512 px 多尺寸 PNG\n- 新增：路径布尔运算支持「分割」\n- 改进：智能参考线对齐到像素网格',
    }),
    product({
      id: 'motif-studio',
      name: 'Motif Studio',
      family: 'creation',
      tagline: '图案与配色工作台，几分钟做出无缝纹样',
      description:
        '面向设计师的纹样生成器：拖入几个元素即可排布成无缝图案，实时预览在布料、包装和壁纸上的效果，并从照片中提取配色方案。',
      repo: 'motif-studio',
      version: '3.1.2',
      asset: 'MotifStudio-3.1.2-win64-portable.zip',
      size: 63_504_384,
      sha256: '4a8b1c2d3e4f5a6b7c8d9e0f1a2b3c4d5e6f7a8b9c0d1e2f3a4b5c6d7e8f9a0b',
      screens: 2,
      notes: '## 3.1.2\n\n- 修复：无缝图案在 4K 预览下出现接缝\n- 改进：从照片提取配色时忽略过暗和过亮的像素',
    }),
    product({
      id: 'ledger-note',
      name: 'Ledger Note',
      family: 'office',
      tagline: '表格式笔记与轻量记账，离线也安心',
      description:
        '把笔记、清单和账目放进同一个本子：每页都可以是文字或表格，支持公式、标签和全文搜索。数据只保存在本机，可随时导出为 Excel 或 Markdown。',
      repo: 'ledger-note',
      version: '1.5.3',
      asset: 'LedgerNote-1.5.3-win64-portable.zip',
      screens: 1,
      notes: '## 1.5.3\n\n- 修复：表格公式引用其他页面时计算结果不刷新\n- 改进：导出 Markdown 时保留表格对齐方式\n- 改进：全文搜索支持按标签筛选',
    }),
  ],
};

/** What the preview pretends is installed: one product a patch level behind. */
export const builtInInstalled: InstalledMap = { 'ledger-note': '1.5.2' };

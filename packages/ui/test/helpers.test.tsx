// @vitest-environment jsdom
import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { ClearanceChip, userClearance } from '../src/clearance';
import { FileIcon } from '../src/FileIcon';
import { fileKindOf } from '../src/fileKind';
import { folderCollabNote, permFace } from '../src/permText';
import { inkOn } from '../src/tagColors';

afterEach(cleanup);

const f = (name: string, category?: string) => ({ node_type: 2, name, category });

describe('file kinds', () => {
  it.each([
    ['data.abcde', undefined, 'file', '文件'],
    ['data.abcd', undefined, 'badge', 'ABCD 文件'],
    ['movie.MKV', undefined, 'video', '视频'],
    ['plan.pdf', 'doc', 'pdf', 'PDF'],
    ['readme.md', 'doc', 'md', 'Markdown'],
    ['model.psd', 'img', 'design', '设计稿'],
    ['table.csv', undefined, 'xls', '表格'],
    ['noext', 'ppt', 'ppt', '演示文稿'],
    ['weird.x_y', 'other', 'file', '文件'],
    ['.env', undefined, 'file', '文件'],
    ['a.7z', undefined, 'zip', '压缩包'],
  ])('%s (category %s) is %s', (name, category, kind, label) => {
    const k = fileKindOf(f(name, category));
    expect([k.kind, k.label]).toEqual([kind, label]);
  });

  it('calls folders folders whatever their name', () => {
    expect(fileKindOf({ node_type: 1, name: 'x.pdf' }).kind).toBe('folder');
  });

  it('labels the drawing and squeezes four badge letters', () => {
    render(<FileIcon node={f('x.abcd')} size="lg" />);
    const svg = screen.getByRole('img', { name: 'ABCD 文件' });
    expect(svg.getAttribute('width')).toBe('56');
    const text = svg.querySelector('text')!;
    expect([text.textContent, text.getAttribute('font-size'), text.getAttribute('textLength')]).toEqual(['ABCD', '7.5', '20']);
  });
});

describe('inkOn', () => {
  it.each([
    ['#2B6FFF', '#ffffff'],
    ['#D6E4FF', '#1f2329'],
    [' #E8B931 ', '#1f2329'],
    ['red', '#1f2329'],
    ['#12345', '#1f2329'],
    ['000000', '#ffffff'],
  ])('%j gives %s', (c, ink) => expect(inkOn(c)).toBe(ink));
});

describe('permission texts', () => {
  it('faces pick the highest right', () => {
    expect(permFace(31).short).toBe('可管理');
    expect(permFace(1 | 8).short).toBe('可编辑');
    expect(permFace(1 | 4).detail).toBe('可以预览、评论和下载。不能上传、重命名或删除。');
    expect(permFace(1).short).toBe('仅查看');
  });

  it('folder header names up to three collaborators and the full count', () => {
    expect(folderCollabNote({ collaborators: ['甲', '乙', '丙', '丁'] }, 31)).toBe('当前目录正在与甲、乙、丙等 4 人协作');
    expect(folderCollabNote({ collaborators: ['甲', ' '] }, 31)).toBe('当前目录正在与甲协作');
    expect(folderCollabNote({ collaborators: [' '], collab_by: '王五' }, 1 | 8)).toBe('由王五发起协作，当前可编辑');
    expect(folderCollabNote({}, 31)).toBeNull();
    expect(folderCollabNote(null, 31)).toBeNull();
    // The viewer reads about the others only, or who started it when nobody else is named.
    expect(folderCollabNote({ collaborators: ['韩梅梅', '李雷'] }, 31, '韩梅梅')).toBe('当前目录正在与李雷协作');
    expect(folderCollabNote({ collaborators: [' 韩梅梅 '], collab_by: '演示用户' }, 1, '韩梅梅')).toBe('由演示用户发起协作，当前仅查看');
  });
});

describe('clearance', () => {
  const levels = [
    { level: 1, name: '内部', color: '#22B8CF' },
    { level: 3, name: '绝密', color: '#F25555' },
  ];
  it('is the tenant level of the user’s number, or none', () => {
    expect(userClearance({ clearance: 3, classification_levels: levels })?.name).toBe('绝密');
    expect(userClearance({ clearance: 2, classification_levels: levels })).toBeNull();
    expect(userClearance({ classification_levels: levels })).toBeNull();
    expect(userClearance({ clearance: -1, classification_levels: levels })).toBeNull();
  });

  it('draws the chip in the level colour', () => {
    render(<ClearanceChip user={{ clearance: 1, classification_levels: levels }} />);
    const chip = screen.getByTitle('你的密级：内部');
    expect(chip.parentElement?.textContent).toBe('密级：内部');
    expect(chip.style.color).toBe('rgb(34, 184, 207)');
  });
});

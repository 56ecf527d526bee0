// Small node fixtures and a stateful host for the file list.
import { useState } from 'react';
import { fireEvent } from '@testing-library/react';
import { FileList, type FileListProps } from '../src/filelist/FileList';
import type { FileNode } from '../src/types';

export const ALL = 1 | 2 | 4 | 8 | 16;

export function file(id: string, name: string, extra: Partial<FileNode> = {}): FileNode {
  return { id, name, node_type: 2, size: 2048, perm: ALL, mtime: '2024-03-05T09:07:00Z', ...extra };
}

export function folder(id: string, name: string, extra: Partial<FileNode> = {}): FileNode {
  return { id, name, node_type: 1, size: 0, perm: ALL, mtime: '2024-03-05T09:07:00Z', ...extra };
}

type HostProps = Omit<FileListProps<FileNode>, 'checked' | 'onCheckedChange'> & {
  initial?: string[];
  onSelection?: (ids: string[]) => void;
};

/** Holds the selection like a real caller, so gestures see their own results. */
export function Host({ initial = [], onSelection, ...rest }: HostProps) {
  const [checked, setChecked] = useState<Set<string>>(new Set(initial));
  return (
    <FileList
      {...rest}
      checked={checked}
      onCheckedChange={(ids) => {
        setChecked(ids);
        onSelection?.([...ids].sort());
      }}
    />
  );
}

export function rowOf(id: string): HTMLElement {
  const el = document.querySelector<HTMLElement>(`[data-node-id="${id}"]`);
  if (!el) throw new Error(`no row ${id}`);
  return el;
}

export function clickNode(id: string, keys: { shiftKey?: boolean; ctrlKey?: boolean; metaKey?: boolean } = {}) {
  const el = rowOf(id).querySelector('td.c-time, .card-meta') ?? rowOf(id);
  fireEvent.mouseDown(el, { button: 0, clientX: 10, clientY: 10, ...keys });
  fireEvent.mouseUp(el, { button: 0, clientX: 10, clientY: 10, ...keys });
}

export function selectedIds(): string[] {
  return [...document.querySelectorAll('[data-node-id].selected')].map((e) => e.getAttribute('data-node-id') ?? '').sort();
}

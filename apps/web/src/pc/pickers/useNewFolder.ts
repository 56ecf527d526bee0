// Naming a folder inside a picker and entering it once the service made it.

import { useState } from 'react';
import { messageOf, type Node } from '@harbex/core';
import type { PickerApi } from './useFolderListing';

export interface NewFolderOptions {
  api: PickerApi;
  parentId: string;
  /** A warning for a name that is not sent, or null. */
  check: (name: string) => string | null;
  onCreated: (node: Node, name: string) => void;
  onNotice: (text: string) => void;
}

export function useNewFolder({ api, parentId, check, onCreated, onNotice }: NewFolderOptions) {
  /** Null while the field is closed. */
  const [name, setName] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);

  const submit = async () => {
    if (name === null || creating) return;
    const trimmed = name.trim();
    const warning = check(trimmed);
    if (warning !== null) {
      if (warning) onNotice(warning);
      return;
    }
    setCreating(true);
    try {
      const node = await api.createFolder(parentId, trimmed);
      setName(null);
      onCreated(node, trimmed);
    } catch (e) {
      onNotice(messageOf(e));
    } finally {
      setCreating(false);
    }
  };

  return {
    name,
    setName,
    creating,
    /** Opens the field with its default text, or keeps it as it is. */
    open: () => setName((current) => current ?? '新建文件夹'),
    close: () => setName(null),
    submit,
  };
}

// What the wide-screen pages share beyond the interface-neutral frame: the page on screen, the
// list presentation (mode, selection, density, tag colours), the team space being browsed, the
// search box and the frame's dialogs. One narrow hook per concern.

import type { ReactNode } from 'react';
import { contextSlot } from '../../app/frame/contextSlot';
import type { NodeSort } from '@harbex/shared';
import type { ControlAction, NavKey, ViewMode } from '@harbex/ui';
import type { Node, Space } from '@harbex/core';
import type { SearchBox } from '../../app/search/useSearchBox';

export interface PageNav {
  nav: NavKey;
  go: (key: NavKey, options?: { syncSection?: boolean }) => void;
  /** The last switch asked for the settings' sync section. */
  syncSection: boolean;
}

export interface ListPresentation {
  mode: ViewMode;
  setMode: (mode: ViewMode) => void;
  checked: ReadonlySet<string>;
  setChecked: (ids: Set<string>) => void;
  density?: 'compact' | 'comfortable';
  defaultSort?: NodeSort;
  tagColors: Readonly<Record<string, string>>;
}

export interface SpaceBrowsing {
  /** The team space being browsed, or null (the teams page then lists the spaces). */
  space: Space | null;
  enter: (space: Space) => void;
  leave: () => void;
  /** How many spaces the list reported; "全部空间" is offered only with more than one. */
  count: number;
  setCount: (n: number) => void;
}

export interface FrameDialogs {
  newFolder: () => void;
  move: (ids: string[]) => void;
  control: (action: ControlAction, node: Node) => void;
  /** Opens the office editor on a document; the preview closes. */
  editOffice: (node: Node) => void;
  /** "新建 Office" on the current folder. */
  newOffice: () => void;
}

export interface PcFrameValue {
  page: PageNav;
  list: ListPresentation;
  space: SpaceBrowsing;
  search: SearchBox;
  dialogs: FrameDialogs;
}


const FRAME = 'the wide-screen frame';

const [PageContext, usePageNav] = contextSlot<PageNav>('PageNav', FRAME);
const [ListContext, useListPresentation] = contextSlot<ListPresentation>('ListPresentation', FRAME);
const [SpaceContext, useSpaceBrowsing] = contextSlot<SpaceBrowsing>('SpaceBrowsing', FRAME);
const [SearchContext, useSearch] = contextSlot<SearchBox>('Search', FRAME);
const [DialogsContext, useFrameDialogs] = contextSlot<FrameDialogs>('FrameDialogs', FRAME);

export { useFrameDialogs, useListPresentation, usePageNav, useSearch, useSpaceBrowsing };

export function PcFrameProvider({ value, children }: { value: PcFrameValue; children: ReactNode }) {
  return (
    <PageContext.Provider value={value.page}>
      <ListContext.Provider value={value.list}>
        <SpaceContext.Provider value={value.space}>
          <SearchContext.Provider value={value.search}>
            <DialogsContext.Provider value={value.dialogs}>{children}</DialogsContext.Provider>
          </SearchContext.Provider>
        </SpaceContext.Provider>
      </ListContext.Provider>
    </PageContext.Provider>
  );
}

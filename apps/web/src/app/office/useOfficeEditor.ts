// One editing session of an Office document, as both interfaces run it: the editor session, the
// heartbeats that tell the service the editing page is alive (and, for a document in exclusive
// mode, that its lock is still held), and the way out of the editor (OfficeLeaving) shared by the
// view's close, the editor's own close request, the view going away and the desktop shell
// quitting (which waits for its save). The editor is destroyed only once that save settled.
// Leaving the page (a reload, the browser's Back) unmounts nothing, so the page itself asks first
// while the document holds edits, and sends the same save as it goes.

import { useCallback, useEffect, useRef, useState } from 'react';
import { holdCloseStep, nodeApi, OfficeLeaving, OfficeStage, officeEventText, previewApi, type OfficeChrome } from '@harbex/core';
import { useLatest } from '@harbex/ui';

export const HEARTBEAT_MS = 60_000;

export interface EditorOptions {
  nodeId: string;
  hostId: string;
  /** What the host shows until the editor replaces it. */
  waiting: string;
  /** Beat the exclusive-edit lock too (at once and with every heartbeat). */
  lockBeats: boolean;
  /** The editor error's line: `text` is its description, empty when it has none. */
  editorError: (text: string) => string;
  /** Why the session or the script failed. */
  failure: (error: unknown) => string;
  /** Leaves the view; never called after the view went. */
  onClose: () => void;
  /** A save refused after the editor went: the service still holds the old content. */
  onSaveFailed: (text: string) => void;
  /** Which of the editor's own chrome is hidden; the wide interface's by default. */
  chrome?: OfficeChrome;
}

export interface OfficeEditor {
  stageRef: React.RefObject<HTMLDivElement>;
  failure: string | null;
  editorError: string | null;
  /** A save with edits is awaited. */
  closing: boolean;
  /** The refused save's text while the editor asks what to do with the edits; null otherwise. */
  refused: string | null;
  /** Any way out of the editor; after a refusal it saves again. */
  close: () => void;
  /** Leaves without the refused edits, on the user's word. */
  closeUnsaved: () => void;
}

const ignore = () => undefined;

export function useOfficeEditor(options: EditorOptions): OfficeEditor {
  const { nodeId: id, hostId, chrome = 'wide' } = options;
  const stageRef = useRef<HTMLDivElement>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [editorError, setEditorError] = useState<string | null>(null);
  const [closing, setClosing] = useState(false);
  const [refused, setRefused] = useState<string | null>(null);
  const latest = useLatest(options);
  // The way out of this mount's editor; none once the view went.
  const rule = useRef<OfficeLeaving | null>(null);

  useEffect(() => {
    const ask = (event: BeforeUnloadEvent) => {
      const leaving = rule.current;
      // Edits that no save is taking, a refused one's among them.
      if (!leaving?.edited || (leaving.current !== 'open' && leaving.current !== 'refused')) return;
      event.preventDefault();
      // Older engines ask only when a text is set.
      event.returnValue = '';
    };
    const leave = () => rule.current?.pageGone();
    window.addEventListener('beforeunload', ask);
    window.addEventListener('pagehide', leave);
    return () => {
      window.removeEventListener('beforeunload', ask);
      window.removeEventListener('pagehide', leave);
    };
  }, []);

  const close = useCallback(() => rule.current?.request(), []);
  const closeUnsaved = useCallback(() => rule.current?.closeUnsaved(), []);

  // Quitting the shell while the editor is open leaves it as its own button does.
  useEffect(() => holdCloseStep(() => rule.current?.quit() ?? Promise.resolve()), []);

  useEffect(() => {
    const words = latest.current;
    const leaving: OfficeLeaving = new OfficeLeaving({
      save: (goingAway) => previewApi.save(id, goingAway),
      leave: () => {
        if (rule.current === leaving) latest.current.onClose();
      },
      changed: (state, text) => {
        if (rule.current !== leaving) return;
        setClosing(state === 'saving');
        setRefused(text);
      },
      told: (text) => latest.current.onSaveFailed(text),
    });
    rule.current = leaving;
    // Escape inside the editor's frames never reaches the view: the stage hears it there.
    const stage = new OfficeStage(stageRef.current!, hostId, words.waiting, { chrome, onEscape: () => leaving.request() });
    let timer: ReturnType<typeof setInterval> | undefined;
    const stopBeats = () => {
      if (timer !== undefined) clearInterval(timer);
      timer = undefined;
    };
    const run = async () => {
      const session = await previewApi.edit(id);
      if (!stage.live) return;
      const locks = latest.current.lockBeats;
      if (locks) nodeApi.lockBeat(id).catch(ignore);
      timer = setInterval(() => {
        previewApi.heartbeat(id).catch(ignore);
        if (locks) nodeApi.lockBeat(id).catch(ignore);
      }, HEARTBEAT_MS);
      await stage.open(session, {
        onRequestClose: () => leaving.request(),
        onDocumentStateChange: (event) => {
          if ((event as { data?: unknown } | undefined)?.data === true) leaving.noteEdit();
        },
        onError: (event) => {
          if (stage.live) setEditorError(words.editorError(officeEventText(event)));
        },
      });
    };
    // The beats go on while the view is open even when the editor never came up: the session
    // stays the page's until the view goes.
    run().catch((error: unknown) => {
      if (stage.live) setFailure(words.failure(error));
    });
    return () => {
      rule.current = null;
      stage.end();
      stopBeats();
      void leaving.finish().then(() => stage.destroy());
    };
  }, [id, hostId, chrome, latest]);

  return { stageRef, failure, editorError, closing, refused, close, closeUnsaved };
}

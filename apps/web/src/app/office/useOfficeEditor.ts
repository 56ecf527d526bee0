// One editing session of an Office document, as both interfaces run it: the editor session, the
// heartbeats that tell the service the editing page is alive (and, for a document in exclusive
// mode, that its lock is still held), and one save shared by the view's close, the editor's own
// close request, the view going away and the desktop shell quitting (which waits for it). The
// editor is destroyed only once that save settled. Leaving the page (a reload, the browser's Back)
// unmounts nothing, so the page itself asks first while the document holds edits, and sends the
// same save as it goes.

import { useCallback, useEffect, useRef, useState } from 'react';
import { ApiError, holdCloseStep, nodeApi, OfficeStage, officeEventText, previewApi, type OfficeChrome } from '@harbex/core';
import { useLatest } from '@harbex/ui';

export const HEARTBEAT_MS = 60_000;

/** What a refused save tells the user: the service's own reason when it gave one. */
export function saveFailureText(error: unknown): string {
  return error instanceof ApiError && error.message ? `保存失败：${error.message}` : '保存失败';
}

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
  /** Leaves the view; called once the closing save has settled, never after the view went. */
  onClose: () => void;
  /** The save was refused: the service still holds the old content. */
  onSaveFailed: (text: string) => void;
  /** Which of the editor's own chrome is hidden; the wide interface's by default. */
  chrome?: OfficeChrome;
}

export interface OfficeEditor {
  stageRef: React.RefObject<HTMLDivElement>;
  failure: string | null;
  editorError: string | null;
  closing: boolean;
  close: () => void;
}

const ignore = () => undefined;

export function useOfficeEditor(options: EditorOptions): OfficeEditor {
  const { nodeId: id, hostId, chrome = 'wide' } = options;
  const stageRef = useRef<HTMLDivElement>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [editorError, setEditorError] = useState<string | null>(null);
  const [closing, setClosing] = useState(false);
  const latest = useLatest(options);
  const saving = useRef<Promise<unknown> | null>(null);
  const saved = useRef(false);
  const closingNow = useRef(false);
  const mounted = useRef(true);
  const edited = useRef(false);

  const saveOnce = useCallback((leaving = false) => (saving.current ??= previewApi.save(id, leaving)), [id]);

  useEffect(() => {
    const ask = (event: BeforeUnloadEvent) => {
      if (!edited.current || saving.current) return;
      event.preventDefault();
      // Older engines ask only when a text is set.
      event.returnValue = '';
    };
    // Nothing is left to tell of a failure once the page is going.
    const leave = () => void saveOnce(true).catch(ignore);
    window.addEventListener('beforeunload', ask);
    window.addEventListener('pagehide', leave);
    return () => {
      window.removeEventListener('beforeunload', ask);
      window.removeEventListener('pagehide', leave);
    };
  }, [saveOnce]);

  const close = useCallback(() => {
    if (closingNow.current || saved.current) return;
    closingNow.current = true;
    setClosing(true);
    saveOnce().then(
      () => {
        saved.current = true;
        if (mounted.current) latest.current.onClose();
      },
      (error: unknown) => {
        // The editor stays open, so nothing typed is lost and the next close saves again; a view
        // already gone hears the failure from its own clean-up.
        saving.current = null;
        closingNow.current = false;
        if (!mounted.current) return;
        setClosing(false);
        latest.current.onSaveFailed(saveFailureText(error));
      },
    );
  }, [saveOnce, latest]);
  const closeRef = useLatest(close);

  // Quitting the shell while the editor is open closes it as its own button does.
  useEffect(
    () =>
      holdCloseStep(() => {
        closeRef.current();
        return saveOnce();
      }),
    [closeRef, saveOnce],
  );

  useEffect(() => {
    mounted.current = true;
    const words = latest.current;
    // Escape inside the editor's frames never reaches the view: the stage hears it there.
    const stage = new OfficeStage(stageRef.current!, hostId, words.waiting, { chrome, onEscape: () => closeRef.current() });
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
        onRequestClose: () => {
          if (!saved.current) closeRef.current();
        },
        onDocumentStateChange: (event) => {
          if ((event as { data?: unknown } | undefined)?.data === true) edited.current = true;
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
      mounted.current = false;
      stage.end();
      stopBeats();
      const pending = saved.current ? Promise.resolve() : saveOnce().catch((error: unknown) => words.onSaveFailed(saveFailureText(error)));
      void pending.then(() => stage.destroy());
    };
  }, [id, hostId, chrome, saveOnce, latest, closeRef]);

  return { stageRef, failure, editorError, closing, close };
}

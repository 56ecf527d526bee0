// Sending a file's card to chats picked in the IM client. One send at a time; a cancelled choice
// is silent, and recipients the chooser gave but nobody can receive count as failures.

import { useMemo, useRef } from 'react';
import { canSendToChat, chooseChatRecipients, isChooseChatCancel, messageOf, nodeApi, type Node } from '@harbex/core';
import { useLatest } from '@harbex/ui';
import { useToastFn, type ToastFn } from '../frame/FrameContext';

export interface SendToChat {
  /** Null where the host has no chat chooser: the action is then not offered. */
  send: ((node: Node) => Promise<void>) | null;
}

export function useSendToChat(): SendToChat {
  return useSendToChatWith(useToastFn());
}

/** The same for an interface whose toasts do not come from the signed-in frame's context. */
export function useSendToChatWith(toastFn: ToastFn): SendToChat {
  const toast = useLatest(toastFn);
  const running = useRef(false);
  const offered = canSendToChat();

  return useMemo(() => {
    if (!offered) return { send: null };
    const send = async (node: Node) => {
      if (running.current) return;
      if (node.node_type === 1) {
        toast.current('文件夹不能发送到会话', 'warn');
        return;
      }
      running.current = true;
      try {
        const picked = await chooseChatRecipients();
        if (picked.users.length === 0 && picked.groups.length === 0) {
          if (picked.skipped > 0) toast.current('没有可发送的会话', 'warn');
          return;
        }
        const reply = await nodeApi.sendIMCard(node.id, { users: picked.users, groups: picked.groups });
        const failed = (Array.isArray(reply?.failed) ? reply.failed.length : 0) + picked.skipped;
        if (failed > 0) toast.current(`已发送，${failed} 个失败`, 'warn');
        else toast.current('已发送', 'ok');
      } catch (error) {
        if (!isChooseChatCancel(error)) toast.current(messageOf(error), 'err');
      } finally {
        running.current = false;
      }
    };
    return { send };
  }, [offered, toast]);
}

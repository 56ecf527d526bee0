// The page's one HTTP client and the endpoint instances over it. The only token the page ever
// holds is the access token of a refresh reply, in memory: a script-readable store would hand
// the session to any injected script. In the desktop shell the page holds none at all.

import { AuthApi } from '../api/auth';
import { CommentApi } from '../api/comment';
import { DownloadApi } from '../api/download';
import { EventsApi } from '../api/events';
import { createIdentityApi } from '../api/identity';
import { MeApi, NotificationApi, RecentApi, SearchApi, TaskApi, TrashApi, UserApi } from '../api/lists';
import { NodeApi } from '../api/node';
import { PreviewApi } from '../api/preview';
import { ShareApi } from '../api/share';
import { SpaceApi } from '../api/space';
import { UploadApi } from '../api/upload';
import { createAiApi } from '../api/ai';
import { noteServiceReply } from '../connection';
import { HttpClient } from '../http';
import { desktopShell } from '../shell';
import { handleSessionDead } from './session';

const env = (import.meta as { env?: Record<string, string | undefined> }).env ?? {};

/** The API base path, a build-time setting. */
export const API_BASE: string = env.VITE_HARBEX_API_BASE || '/harbex/api/v1';

/** The build's base path without its trailing slash ("/harbex" by default). */
export function basePath(): string {
  return (env.BASE_URL || '/harbex/').replace(/\/+$/, '');
}

let memoryToken: string | undefined;

export function setToken(token: string | null | undefined): void {
  memoryToken = token || undefined;
}

export function currentToken(): string | undefined {
  return memoryToken;
}

export const http = new HttpClient({
  baseUrl: API_BASE,
  getToken: () => memoryToken,
  onTokenChange: (token) => {
    memoryToken = token;
  },
  onSessionDead: (error) => handleSessionDead(error),
  onSettled: noteServiceReply,
});

export const authApi = new AuthApi(http);
export const nodeApi = new NodeApi(http);
export const notificationApi = new NotificationApi(http);
export const trashApi = new TrashApi(http);
export const uploadApi = new UploadApi(http);
export const downloadApi = new DownloadApi(http);
export const previewApi = new PreviewApi(http);
export const recentApi = new RecentApi(http);
export const shareApi = new ShareApi(http);
export const searchApi = new SearchApi(http);
export const spaceApi = new SpaceApi(http);
export const taskApi = new TaskApi(http);
export const commentApi = new CommentApi(http);
export const userApi = new UserApi(http);
export const meApi = new MeApi(http);
export const eventsApi = new EventsApi(http);
export const aiApi = createAiApi(http);
/** Login, registration, password change and logout go through the shell when there is one. */
export const identityApi = createIdentityApi(http, desktopShell);

/** The path part of the API base, for matching addresses and building the WebSocket address. */
export function apiPath(): string {
  const path = API_BASE.startsWith('/') ? API_BASE : new URL(API_BASE).pathname;
  return path.replace(/\/+$/, '');
}

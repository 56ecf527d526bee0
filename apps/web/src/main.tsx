import { createRoot } from 'react-dom/client';

function Placeholder() {
  return <main>汀岚云盘</main>;
}

createRoot(document.getElementById('root')!).render(<Placeholder />);

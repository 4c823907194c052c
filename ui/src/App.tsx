export function App() {
  return <main>Tarnwick</main>;
}
